#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace VelunorAgent {

// Where the running bundle lives: on a read-only volume (a disk image,
// with the volume's root), somewhere the platform moved it for a first
// opening from a download, or anywhere else.
struct InstallLocation {
  enum class Kind : std::uint8_t { diskImage, installed, translocated };
  Kind kind = Kind::installed;
  std::string volume;  // only for diskImage

  static InstallLocation diskImage(std::string volume) { return {Kind::diskImage, std::move(volume)}; }
  static InstallLocation installed() { return {Kind::installed, {}}; }
  static InstallLocation translocated() { return {Kind::translocated, {}}; }

  friend bool operator==(const InstallLocation&, const InstallLocation&) = default;
};

// What a move does with the copy in the Applications folder.
enum class MovePlan : std::uint8_t { copy, replace, openInstalled };

// Builds compare as texts whose digit runs compare by value ("10" after
// "9", leading zeros ignored) and whose other characters compare by code.
std::strong_ordering compareBuilds(std::string_view a, std::string_view b) noexcept;

// Nothing installed: copy. A running installed copy stays. Otherwise an
// older installed build is replaced, a newer one stays, and an equal one is
// replaced only when it is still quarantined.
MovePlan decide(const std::optional<std::string>& installedBuild, std::string_view ownBuild, bool quarantined,
                bool installedRuns) noexcept;

}  // namespace VelunorAgent

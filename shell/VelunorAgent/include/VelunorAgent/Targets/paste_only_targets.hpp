#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorAgent/Accessibility/element_readings.hpp"
#include "VelunorCore/generated/protocol_values.hpp"

namespace VelunorAgent {

// The keystroke that pastes into a window.
enum class PasteKeystroke : std::uint8_t {
  controlV,
  controlShiftV,
  // Pastes the primary selection (the text selected last), not the
  // clipboard.
  shiftInsert,
};

constexpr bool pastesPrimarySelection(PasteKeystroke keystroke) noexcept {
  return keystroke == PasteKeystroke::shiftInsert;
}

// A field that takes text only by paste.
struct PasteOnlyTarget {
  std::string bundleId;
  VelunorCore::TargetRole role = VelunorCore::TargetRole::other;
  // The records behind the row; no decision reads it.
  std::string citation;
  friend bool operator==(const PasteOnlyTarget&, const PasteOnlyTarget&) = default;
};

struct PasteOnlyTargets {
  std::vector<PasteOnlyTarget> rows;

  // The rows the shell is built with.
  static const PasteOnlyTargets& builtIn();
  // Some row names the application and exactly that role.
  bool declares(std::string_view bundleId, VelunorCore::TargetRole role) const;
  // The one browser whose writable text fields take text only by paste.
  static bool declaresChrome(std::string_view bundleId, const ElementReadings& readings, VelunorCore::TargetRole role);
  // The terminal applications.
  static bool isTerminal(std::string_view bundleId);
  // The keystroke the application pastes with: its own for a terminal,
  // Ctrl+V for any other or an unknown one.
  static PasteKeystroke pasteKeystroke(std::optional<std::string_view> bundleId);
  friend bool operator==(const PasteOnlyTargets&, const PasteOnlyTargets&) = default;
};

}  // namespace VelunorAgent

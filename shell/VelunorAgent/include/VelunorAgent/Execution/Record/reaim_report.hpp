#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "VelunorAgent/Context/captured_context.hpp"
#include "VelunorCore/generated/dictation_phase.hpp"
#include "VelunorCore/generated/reliability.hpp"

namespace VelunorAgent {

// Why re-aiming a moved write stopped; `none` when it went ahead.
enum class ReaimStop : std::uint8_t {
  notMoved,
  notInsert,
  unmatched,
  leaseNotLive,
  notOffered,
  notAdmitted,
  notGranted,
  noCaret,
  templateRefused,
  none,
};

// What the newly focused field offered to aim at.
enum class ReaimAnchor : std::uint8_t { caret, focusedWindow, selection, unanchored };
inline constexpr std::array allReaimAnchors{ReaimAnchor::caret, ReaimAnchor::focusedWindow, ReaimAnchor::selection,
                                            ReaimAnchor::unanchored};
// The raw values are the case names; a text that names no case gives none.
std::string_view rawValue(ReaimAnchor anchor) noexcept;
std::optional<ReaimAnchor> reaimAnchor(std::string_view raw) noexcept;

// The reliability vocabulary's names for why the new field was refused or
// why its context gave no anchor.
VelunorCore::DictationReaimAdmission reaimAdmission(const VelunorCore::TargetRefusalCause& cause) noexcept;
VelunorCore::DictationReaimGap reaimGap(const ContextGap& gap) noexcept;

// How far one execution's re-aiming went.
struct ReaimReport {
  ReaimStop stop = ReaimStop::notMoved;
  std::optional<ReaimAnchor> anchor;
  std::optional<VelunorCore::DictationReaimGap> gap;
  std::optional<VelunorCore::DictationReaimAdmission> admission;
  friend bool operator==(const ReaimReport&, const ReaimReport&) = default;

  // The stop with what the new field's captured anchor was.
  static ReaimReport of(ReaimStop stop, const ContextAnchor& captured);
};

}  // namespace VelunorAgent

#include "velunor/features/bar/bar_drawn.hpp"

#include <type_traits>

namespace velunor::features::bar {

namespace {

using protocol::generated::ReliabilityWarning;
using protocol::generated::ReliabilityWarningDetail;
using session::reliability::ReliabilityWarningReport;

std::string chips_joined(const std::vector<std::string>& chips) {
  std::string text;
  for (const std::string& chip : chips) {
    text += ' ';
    text += chip;
  }
  return text;
}

}  // namespace

bool BarDrawn::is_rest() const noexcept { return is<Hidden>() || is<Dormant>(); }

bool BarDrawn::is_dictation() const noexcept { return is<Listening>() || is<Writing>() || is<Previewing>(); }

bool BarDrawn::is_template() const noexcept { return is<TemplateFrame>() || is<TemplateNoteFrame>(); }

bool BarDrawn::is_end() const noexcept { return !is_rest() && !is_dictation() && !is_template(); }

std::optional<BarSentence> BarDrawn::sentence() const {
  return std::visit(
      [](const auto& which) -> std::optional<BarSentence> {
        using C = std::decay_t<decltype(which)>;
        if constexpr (std::is_same_v<C, Failure>) {
          return bar::sentence(which.code);
        } else if constexpr (std::is_same_v<C, ReplacementFailure>) {
          return replacement_sentence(which.code);
        } else if constexpr (std::is_same_v<C, Unsupported>) {
          return which.unsupported.sentence();
        } else if constexpr (std::is_same_v<C, ReplacementRefused>) {
          BarSentence said;
          said.headline = which.refused.headline();
          return said;
        } else if constexpr (std::is_same_v<C, ReplaceHint>) {
          BarSentence said;
          said.headline = "Velunor can't type over a selection yet";
          said.detail = "To replace it, hold" + chips_joined(which.chips);
          return said;
        } else {
          return std::nullopt;
        }
      },
      value);
}

ReliabilityWarningReport BarDrawn::reliability_warning() const {
  return std::visit(
      [](const auto& which) -> ReliabilityWarningReport {
        using C = std::decay_t<decltype(which)>;
        if constexpr (std::is_same_v<C, Failure>) {
          return {ReliabilityWarning::failure, warning_detail(which.code)};
        } else if constexpr (std::is_same_v<C, Refusal>) {
          return {ReliabilityWarning::refusal, which.warning};
        } else if constexpr (std::is_same_v<C, ClipboardNotRestored>) {
          return {ReliabilityWarning::clipboard, ReliabilityWarningDetail::restoreFailed};
        } else if constexpr (std::is_same_v<C, Unsupported>) {
          return {ReliabilityWarning::unsupported, ReliabilityWarningDetail::none};
        } else if constexpr (std::is_same_v<C, ReplacementRefused>) {
          return {ReliabilityWarning::replacement, which.refused.refusal == session::ReplacementRefusal::Changed
                                                       ? ReliabilityWarningDetail::cursorMoved
                                                       : ReliabilityWarningDetail::none};
        } else if constexpr (std::is_same_v<C, ReplacementFailure>) {
          return {ReliabilityWarning::replacementFailure, warning_detail(which.code)};
        } else if constexpr (std::is_same_v<C, ReplaceHint>) {
          return {ReliabilityWarning::replaceHint, ReliabilityWarningDetail::overSelection};
        } else {
          return {};
        }
      },
      value);
}

std::optional<std::string> announcement_of(const BarDrawn& drawn, std::optional<std::string_view> hold_key_name) {
  if (drawn.is_rest() || drawn.is_dictation()) return std::nullopt;
  if (const auto said = drawn.sentence()) return said->spoken(hold_key_name);
  if (const auto* refusal = std::get_if<BarDrawn::Refusal>(&drawn.value)) return refusal->headline;
  if (drawn.is<BarDrawn::ClipboardNotRestored>()) return "Velunor couldn't put back your clipboard";
  if (const auto* frame = std::get_if<BarDrawn::TemplateFrame>(&drawn.value)) return frame->held.spoken();
  if (const auto* note = std::get_if<BarDrawn::TemplateNoteFrame>(&drawn.value)) return note->note.headline();
  return std::nullopt;
}

}  // namespace velunor::features::bar

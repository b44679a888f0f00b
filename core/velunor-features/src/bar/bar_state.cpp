#include <type_traits>
#include <variant>

#include "velunor/features/bar/bar_model.hpp"

// The display record the shell renders from what the bar draws.
namespace velunor::features::bar {

namespace {

std::optional<BarKeyHint> cancel_hint(bool cancelable, bool escape_cancels) {
  if (!cancelable || !escape_cancels) return std::nullopt;
  return BarKeyHint{.chip = "esc", .label = "cancel"};
}

bool shows_words(const std::optional<BarPartial>& partial) {
  return partial && (!partial->confirmed.empty() || !partial->unconfirmed.empty());
}

const char* notice_id(const BarDrawn& drawn) {
  if (drawn.is<BarDrawn::Unsupported>()) return "bar.unsupported";
  if (drawn.is<BarDrawn::ReplacementRefused>()) return "bar.replacement";
  return "bar.failure";
}

BarNotice notice_of(const BarDrawn& drawn, const BarSentence& said, const std::optional<std::string>& hold_key_name) {
  BarNotice notice{.id = notice_id(drawn),
                   .headline = said.headline,
                   .detail = said.detail,
                   .symbol = said.microphone ? BarNoticeSymbol::microphoneOff : BarNoticeSymbol::warning,
                   .tone = said.lost ? BarNoticeTone::lost : BarNoticeTone::neutral,
                   .action = std::nullopt,
                   .retry = std::nullopt};
  if (said.action) notice.action = BarControl{.title = control_title(*said.action), .intent = *said.action};
  if (hold_key_name && !said.action && said.retry) {
    notice.retry = BarRetry{.hint = "Try again", .chip = *hold_key_name, .label = retry_line(*hold_key_name)};
  }
  return notice;
}

}  // namespace

BarState BarModel::state() const {
  BarFrame frame = std::visit(
      [this](const auto& which) -> BarFrame {
        using C = std::decay_t<decltype(which)>;
        if constexpr (std::is_same_v<C, BarDrawn::Hidden>) {
          return {BarFrame::hidden{}};
        } else if constexpr (std::is_same_v<C, BarDrawn::Dormant>) {
          return {BarFrame::dormant{"Velunor is ready"}};
        } else if constexpr (std::is_same_v<C, BarDrawn::Listening>) {
          BarListening look{
              .partial = which.partial, .fragment = {}, .release_chip = {}, .label = "Velunor is listening"};
          if (which.replacing) {
            look.fragment = shows_words(which.partial) ? which.replacing->fragment() : which.replacing->opening();
          }
          if (which.hold_key_name) look.release_chip = "release " + *which.hold_key_name;
          return {BarFrame::listening{std::move(look)}};
        } else if constexpr (std::is_same_v<C, BarDrawn::Writing>) {
          // A late answer is still coming: the bar says so rather than
          // look stuck.
          std::string say = writing_late_ ? "Still writing it up" : "Writing it up";
          if (which.replacing) say += " " + which.replacing->fragment();
          return {BarFrame::writing{
              BarWriting{.say = std::move(say), .cancel = cancel_hint(which.cancelable, escape_cancels_)}}};
        } else if constexpr (std::is_same_v<C, BarDrawn::Previewing>) {
          return {BarFrame::previewing{
              BarPreview{.wording = which.wording,
                         .fragment = which.wording ? which.replacing.fragment() : which.replacing.opening(),
                         .cancel = cancel_hint(which.cancelable, escape_cancels_)}}};
        } else if constexpr (std::is_same_v<C, BarDrawn::Refusal>) {
          BarRefusal look{.headline = which.headline, .application = which.application, .app_settings = {}};
          if (which.app_settings) {
            look.app_settings = BarControl{.title = "App settings", .intent = BarIntent{BarIntent::appSettings{}}};
          }
          return {BarFrame::refusal{std::move(look)}};
        } else if constexpr (std::is_same_v<C, BarDrawn::ClipboardNotRestored>) {
          return {BarFrame::clipboard{BarClipboardNotice{.headline = "Velunor couldn't put back your clipboard",
                                                         .hint = "Copy what you need again."}}};
        } else if constexpr (std::is_same_v<C, BarDrawn::TemplateFrame>) {
          return {BarFrame::template_{which.held.frame()}};
        } else if constexpr (std::is_same_v<C, BarDrawn::TemplateNoteFrame>) {
          return {BarFrame::templateNote{BarTemplateNote{which.note.headline()}}};
        } else {
          // Failures, unsupported targets, refused replacements and the
          // replace hint are all notices.
          return {BarFrame::notice{notice_of(drawn_, *drawn_.sentence(), hold_key_name_)}};
        }
      },
      drawn_.value);

  std::optional<BarRecovery> recovery;
  if (recovery_available_ && !held_) {
    recovery =
        BarRecovery{.line = announcement_of(drawn_, std::nullopt).value_or("Text ready to copy"),
                    .copy = BarControl{.title = "Copy text", .intent = BarIntent{BarIntent::copyText{}}},
                    .dismiss = BarControl{.title = "Dismiss", .intent = BarIntent{BarIntent::dismissRecovery{}}}};
  }
  return BarState{.frame = std::move(frame),
                  .recovery = std::move(recovery),
                  .announcement = announcement_of(drawn_, hold_key_name_),
                  .edge = edge_};
}

}  // namespace velunor::features::bar

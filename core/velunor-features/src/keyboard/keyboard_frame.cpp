#include <utility>

#include "velunor/features/keyboard/keyboard_model.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

// The keyboard's frame, derived from what the embedded bar would draw.
namespace velunor::features::keyboard {

namespace copy = protocol::copy;

namespace {

KeyboardKey talk_key(KeyboardKeyLook look, std::string label) {
  return KeyboardKey{
      .look = look, .label = std::move(label), .tap = {KeyboardTap::talk{}}, .holds = true, .throw_away = std::nullopt};
}

KeyboardFrame frame_of(KeyboardFrameName name, KeyboardKey key) {
  return KeyboardFrame{.name = name,
                       .key = std::move(key),
                       .hint = std::nullopt,
                       .words = false,
                       .line = std::nullopt,
                       .button = std::nullopt,
                       .replace = std::nullopt,
                       .lamp = std::nullopt,
                       .announcement = std::nullopt};
}

// The failures whose notice the keyboard words itself.
struct OwnNotice {
  std::string text;
  std::optional<std::string> detail;
  KeyboardKeyLook look;
};

std::optional<OwnNotice> own_notice(bar::BarFailure code) {
  switch (code) {
    case bar::BarFailure::ConnectionLost:
      return OwnNotice{copy::keyboard_lost_connection(), copy::keyboard_hold_to_try_again(), KeyboardKeyLook::retry};
    case bar::BarFailure::NothingHeard:
      return OwnNotice{copy::keyboard_nothing_heard(), copy::keyboard_hold_while_you_speak(), KeyboardKeyLook::retry};
    case bar::BarFailure::CursorMoved:
      return OwnNotice{copy::keyboard_cursor_moved(), std::nullopt, KeyboardKeyLook::retry};
    case bar::BarFailure::OutcomeUnknown:
      return OwnNotice{copy::keyboard_outcome_unknown(), std::nullopt, KeyboardKeyLook::ready};
    default:
      return std::nullopt;
  }
}

// The headline of the bar's notice or refusal, when it shows one.
std::optional<std::string> bar_headline(const bar::BarState& state) {
  if (const auto* notice = std::get_if<bar::BarFrame::notice>(&state.frame.value)) return notice->look.headline;
  if (const auto* refusal = std::get_if<bar::BarFrame::refusal>(&state.frame.value)) return refusal->look.headline;
  return std::nullopt;
}

}  // namespace

KeyboardFrame KeyboardModel::off_frame(KeyboardFrameName name, std::string headline, std::string detail,
                                       KeyboardOpen open) {
  KeyboardFrame frame = frame_of(name, KeyboardKey{.look = KeyboardKeyLook::off,
                                                   .label = headline + " " + detail,
                                                   .tap = {KeyboardTap::open{open}},
                                                   .holds = false,
                                                   .throw_away = std::nullopt});
  frame.announcement = headline;
  frame.line = KeyboardLine{.text = std::move(headline), .detail = std::move(detail)};
  return frame;
}

KeyboardFrame KeyboardModel::ready(std::uint32_t dictations) {
  KeyboardFrame frame =
      frame_of(KeyboardFrameName::ready, talk_key(KeyboardKeyLook::ready, copy::keyboard_hold_to_talk()));
  // New users are reminded how the key works until they have the knack.
  if (dictations <= 2) frame.hint = copy::keyboard_hold_to_talk();
  return frame;
}

std::optional<KeyboardFrame> KeyboardModel::blocked_frame() const {
  if (!set_up_) {
    return off_frame(KeyboardFrameName::notSetUp, copy::keyboard_not_set_up(), copy::keyboard_steps_finish_setup(),
                     KeyboardOpen::setup);
  }
  const auto* failure = std::get_if<bar::BarDrawn::Failure>(&bar_.drawn().value);
  if (failure == nullptr) return std::nullopt;
  if (failure->code == bar::BarFailure::MicrophoneBlocked) {
    return off_frame(KeyboardFrameName::microphoneBlocked, copy::keyboard_microphone_blocked(),
                     copy::keyboard_steps_microphone(), KeyboardOpen::settings);
  }
  KeyboardFrameName name{};
  std::string detail;
  KeyboardOpen open{};
  switch (failure->code) {
    case bar::BarFailure::NotPermitted:
      name = KeyboardFrameName::notPermitted;
      detail = copy::keyboard_steps_open_app();
      open = KeyboardOpen::app;
      break;
    case bar::BarFailure::SignedOut:
      name = KeyboardFrameName::signedOut;
      detail = copy::keyboard_steps_sign_in();
      open = KeyboardOpen::setup;
      break;
    case bar::BarFailure::UpdateRequired:
      name = KeyboardFrameName::updateRequired;
      detail = copy::keyboard_steps_open_app();
      open = KeyboardOpen::app;
      break;
    default:
      return std::nullopt;
  }
  auto headline = bar_headline(bar_.state());
  if (!headline) return std::nullopt;
  return off_frame(name, std::move(*headline), std::move(detail), open);
}

KeyboardFrame KeyboardModel::frame() const {
  if (auto blocked = blocked_frame()) return std::move(*blocked);
  const bar::BarDrawn& drawn = bar_.drawn();
  if (const auto* writing = std::get_if<bar::BarDrawn::Writing>(&drawn.value)) {
    KeyboardFrame frame =
        frame_of(KeyboardFrameName::writing, talk_key(KeyboardKeyLook::writing, copy::keyboard_writing()));
    if (cancel_offered_ && writing->cancelable) {
      frame.button = KeyboardButton{.title = copy::keyboard_cancel(), .action = KeyboardButtonAction::cancel};
    }
    return frame;
  }
  if (drawn.is<bar::BarDrawn::Previewing>()) {
    return frame_of(KeyboardFrameName::writing, talk_key(KeyboardKeyLook::writing, copy::keyboard_writing()));
  }
  if (drawn.is<bar::BarDrawn::Listening>()) {
    const bool tap_to_finish = hold_ == HoldState::TapToFinish;
    KeyboardFrame frame =
        frame_of(KeyboardFrameName::listening,
                 talk_key(KeyboardKeyLook::listening,
                          tap_to_finish ? copy::keyboard_finish_dictating() : "Velunor is listening"));
    frame.key.throw_away = copy::keyboard_stop_and_throw_away();
    if (tap_to_finish) {
      frame.hint = copy::keyboard_tap_to_finish();
    } else {
      frame.words = local_.shows_words && !home_used_;
    }
    return frame;
  }
  if (inserted_shown_) {
    KeyboardFrame frame =
        frame_of(KeyboardFrameName::inserted, talk_key(KeyboardKeyLook::inserted, copy::keyboard_inserted()));
    if (!home_used_)
      frame.button = KeyboardButton{.title = copy::keyboard_undo(), .action = KeyboardButtonAction::undo};
    frame.announcement = copy::keyboard_inserted();
    return frame;
  }
  if (drawn.is_rest() || drawn.is_template()) return ready(local_.dictations);

  KeyboardLine line;
  KeyboardKeyLook look = KeyboardKeyLook::ready;
  const bar::BarState state = bar_.state();
  const auto* failure = std::get_if<bar::BarDrawn::Failure>(&drawn.value);
  if (auto own = failure ? own_notice(failure->code) : std::nullopt) {
    line = KeyboardLine{.text = std::move(own->text), .detail = std::move(own->detail)};
    look = own->look;
  } else {
    if (const auto said = drawn.sentence(); said && said->retry && !said->action) look = KeyboardKeyLook::retry;
    if (const auto* notice = std::get_if<bar::BarFrame::notice>(&state.frame.value)) {
      line = KeyboardLine{.text = notice->look.headline, .detail = notice->look.detail};
    } else if (const auto* refusal = std::get_if<bar::BarFrame::refusal>(&state.frame.value)) {
      line = KeyboardLine{.text = refusal->look.headline, .detail = std::nullopt};
    } else if (const auto* clipboard = std::get_if<bar::BarFrame::clipboard>(&state.frame.value)) {
      line = KeyboardLine{.text = clipboard->look.headline, .detail = clipboard->look.hint};
    } else {
      return ready(local_.dictations);
    }
  }
  KeyboardFrame frame = frame_of(KeyboardFrameName::notice, talk_key(look, copy::keyboard_hold_to_talk()));
  if (state.recovery) {
    frame.button = KeyboardButton{.title = copy::keyboard_copy_the_text(), .action = KeyboardButtonAction::copyText};
  }
  frame.announcement = line.text;
  frame.line = std::move(line);
  return frame;
}

}  // namespace velunor::features::keyboard

#include "velunor/features/setup/phone_keyboard.hpp"

#include "velunor/features/setup/state.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::setup::phone_keyboard {

namespace {

namespace g = generated;
namespace copy = protocol::copy;
using effect::SetupEffect;
using Intent = g::SetupKeyboardIntent;

}  // namespace

std::vector<g::SetupScreenControl> KeyboardStep::controls() const {
  if (!shown_) return {};
  return {state::control("setup.keyboard.openSettings", copy::setup_phone_open_settings(), state::primary(),
                         state::screen_intent(Intent::openSettings), true)};
}

std::optional<g::SetupScreenControl> KeyboardStep::notice_action() const {
  if (!shown_) return std::nullopt;
  if (open_failed_) {
    return state::control("setup.keyboard.notice.tryAgain", "Try again", state::secondary(),
                          state::screen_intent(Intent::tryAgain), true);
  }
  if (notice_ == Notice::cannotTell) {
    return state::control("setup.keyboard.notice.continue", copy::setup_phone_continue(), state::secondary(),
                          state::screen_intent(Intent::continue_), true);
  }
  return std::nullopt;
}

std::optional<g::SetupScreenControl> KeyboardStep::voice() const {
  if (!privacy_link_) return std::nullopt;
  return state::control("setup.keyboard.voice", copy::setup_phone_voice_link(), state::quiet(),
                        state::screen_intent(Intent::voice), true);
}

std::optional<g::KeyboardPage> KeyboardStep::page() const {
  if (!shown_) return std::nullopt;
  g::KeyboardPage page{};
  page.heading = copy::setup_phone_keyboard_heading();
  page.body = copy::setup_phone_keyboard_body();
  page.steps = {copy::setup_phone_keyboard_tap_keyboards(), copy::setup_phone_keyboard_turn_on_velunor(),
                copy::setup_phone_keyboard_turn_on_full_access()};
  page.caption = copy::setup_phone_keyboard_caption();
  page.switches = {{copy::setup_phone_keyboard_velunor()}, {copy::setup_phone_keyboard_full_access()}};
  page.full_access = g::FullAccessExplainer{
      copy::setup_phone_full_access_heading(),
      copy::setup_phone_full_access_body(),
      {{copy::setup_phone_full_access_why(), copy::setup_phone_full_access_why_body(), true},
       {copy::setup_phone_full_access_typed(), copy::setup_phone_full_access_typed_body(), false},
       {copy::setup_phone_full_access_said(), copy::setup_phone_full_access_said_body(), true},
       {copy::setup_phone_full_access_nearby(), copy::setup_phone_full_access_nearby_body(), false}},
      voice()};
  std::optional<std::string> message;
  if (open_failed_) {
    message = copy::setup_phone_open_settings_failed();
  } else if (notice_ == Notice::notAdded) {
    message = copy::setup_phone_keyboard_not_added();
  } else if (notice_ == Notice::cannotTell) {
    message = copy::setup_phone_keyboard_cannot_tell();
  }
  if (message) page.notice = g::SetupScreenNotice{"setup.keyboard.notice", std::move(*message), notice_action()};
  page.controls = controls();
  return page;
}

void KeyboardStep::end_trip(effect::SetupEffects& out) {
  if (!trip_) return;
  trip_ = false;
  out.push_back(SetupEffect::WriteLocal{{g::SetupLocalChange::keyboardTrip{false}}});
}

void KeyboardStep::pass(effect::SetupEffects& out) {
  ++generation_;
  notice_ = Notice::none;
  shown_ = open_failed_ = settings_requested_ = settings_opened_ = recheck_pending_ = false;
  end_trip(out);
}

bool KeyboardStep::enter(bool stored_passed, bool stored_trip, bool& passed, effect::SetupEffects& out) {
  passed = false;
  ++generation_;
  notice_ = Notice::none;
  open_failed_ = false;
  shown_ = !stored_passed;
  trip_ = stored_trip;
  if (stored_passed) {
    end_trip(out);
    return false;
  }
  if (trip_) settings_requested_ = settings_opened_ = recheck_pending_ = true;
  passed = recheck(out);
  return !passed;
}

Verdict KeyboardStep::perform(Intent intent, effect::SetupEffects& out) {
  const auto wrapped = state::screen_intent(intent);
  if (!state::offers(controls(), wrapped) && !state::offers(notice_action(), wrapped) &&
      !(shown_ && state::offers(voice(), wrapped))) {
    return Verdict::none;
  }
  switch (intent) {
    case Intent::openSettings:
    case Intent::tryAgain:
      notice_ = Notice::none;
      open_failed_ = false;
      settings_requested_ = true;
      out.push_back(SetupEffect::OpenKeyboardSettings{generation_});
      return Verdict::none;
    case Intent::continue_:
      pass(out);
      return Verdict::passed;
    case Intent::voice:
      return Verdict::voice;
  }
  return Verdict::none;
}

void KeyboardStep::settings_opened(std::uint64_t generation, bool opened, effect::SetupEffects& out) {
  if (generation != generation_ || !shown_) return;
  if (opened) {
    settings_opened_ = true;
    if (!trip_) {
      trip_ = true;
      out.push_back(SetupEffect::WriteLocal{{g::SetupLocalChange::keyboardTrip{true}}});
    }
    return;
  }
  open_failed_ = true;
  settings_requested_ = recheck_pending_ = false;
  end_trip(out);
}

bool KeyboardStep::presence(g::KeyboardPresence presence) {
  if (!shown_) return false;
  presence_ = presence;
  return true;
}

void KeyboardStep::resign_active() {
  presence_.reset();
  if (shown_ && settings_requested_) recheck_pending_ = true;
}

bool KeyboardStep::recheck(effect::SetupEffects& out) {
  if (!shown_ || !settings_opened_ || !recheck_pending_ || !presence_) return false;
  if (*presence_ == g::KeyboardPresence::added) {
    pass(out);
    return true;
  }
  notice_ = *presence_ == g::KeyboardPresence::missing ? Notice::notAdded : Notice::cannotTell;
  settings_opened_ = recheck_pending_ = false;
  end_trip(out);
  return false;
}

void KeyboardStep::leave(effect::SetupEffects& out) {
  ++generation_;
  notice_ = Notice::none;
  shown_ = open_failed_ = settings_requested_ = settings_opened_ = recheck_pending_ = false;
  end_trip(out);
}

}  // namespace velunor::features::setup::phone_keyboard

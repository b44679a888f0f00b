#include "velunor/features/setup/accessibility.hpp"

#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/setup/state.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::setup::accessibility {

namespace {

namespace g = generated;
namespace copy = protocol::copy;
using Intent = g::SetupAccessibilityIntent;

}  // namespace

std::vector<g::SetupScreenControl> AccessibilityStep::controls() const {
  if (screen_ == Screen::done) return {};
  // The first press asks the system to let Velunor in; only where that is not
  // enough does it open the settings app, so where none can be opened the
  // button says what it does.
  return {state::control("setup.accessibility.openSettings",
                         copy::words().opens_settings ? copy::open_settings() : std::string("Turn on Accessibility"),
                         screen_ == Screen::explain ? state::primary() : state::quiet(),
                         state::screen_intent(Intent::openSettings), true),
          state::control("setup.accessibility.later", "I'll do this later", state::quiet(),
                         state::screen_intent(Intent::later), true)};
}

std::optional<g::AccessibilityPage> AccessibilityStep::page() const {
  if (screen_ == Screen::done) return std::nullopt;
  g::AccessibilityPage page{};
  const bool explain = screen_ == Screen::explain;
  page.screen = explain ? g::SetupAccessibilityScreen::explain : g::SetupAccessibilityScreen::waiting;
  page.heading = explain ? "Let Velunor type for you" : "Switch Velunor on in Settings";
  page.body = explain ? copy::worded("{System} calls this Accessibility access. Velunor uses it for two things.")
                      : copy::worded("{accessibility panel}. This window continues on its own.");
  page.lines = {
      {"Put text where your cursor is", "Without it, Velunor can't put in what you say.", true},
      {"Read the sentence around your cursor", "So \"send it Tuesday\" gets the right tone in Slack and in Mail.",
       true},
      {"Only while you dictate",
       // No hotkey to hold where the desktop lets none be heard.
       context::talk_keys_heard() ? "Velunor reads nothing unless you're holding the hotkey."
                                  : "Velunor reads nothing unless you're dictating.",
       false},
  };
  page.app_name = "Velunor";
  page.waiting = "Waiting";
  if (open_failed_) {
    page.notice =
        g::SetupScreenNotice{"setup.accessibility.notice", copy::open_settings_failed(),
                             state::control("setup.accessibility.notice.tryAgain", "Try again", state::secondary(),
                                            state::screen_intent(Intent::tryAgain), true)};
  }
  page.controls = controls();
  return page;
}

bool AccessibilityStep::perform(Intent intent, effect::SetupEffects& out) {
  const auto wrapped = state::screen_intent(intent);
  const bool notice_action = open_failed_ && screen_ != Screen::done && intent == Intent::tryAgain;
  if (!state::offers(controls(), wrapped) && !notice_action) return false;
  switch (intent) {
    case Intent::openSettings:
      out.push_back(effect::SetupEffect::RequestTrust{generation_, !asked_});
      asked_ = true;
      return false;
    case Intent::tryAgain:
      out.push_back(effect::SetupEffect::RequestTrust{generation_, false});
      return false;
    case Intent::later:
      finish(out);
      return true;
  }
  return false;
}

void AccessibilityStep::finish(effect::SetupEffects& out) {
  ++generation_;
  if (observing_) {
    observing_ = false;
    out.push_back(effect::SetupEffect::ObserveActivations{false});
  }
  asked_ = false;
  open_failed_ = false;
  screen_ = Screen::done;
}

bool AccessibilityStep::enter(ports::AccessibilityTrust trust, effect::SetupEffects& out) {
  finish(out);
  if (trust != ports::AccessibilityTrust::untrusted) return false;
  screen_ = Screen::explain;
  observing_ = true;
  out.push_back(effect::SetupEffect::ObserveActivations{true});
  return true;
}

bool AccessibilityStep::trust_requested(std::uint64_t generation, effect::SetupEffects& out) {
  if (generation != generation_) return false;
  finish(out);
  return true;
}

void AccessibilityStep::settings_opened(std::uint64_t generation, bool opened) {
  if (generation != generation_) return;
  open_failed_ = !opened;
  if (opened) screen_ = Screen::waiting;
}

bool AccessibilityStep::recheck(ports::AccessibilityTrust trust, effect::SetupEffects& out) {
  if (screen_ == Screen::done || trust == ports::AccessibilityTrust::untrusted) return false;
  finish(out);
  return true;
}

void AccessibilityStep::leave(effect::SetupEffects& out) { finish(out); }

}  // namespace velunor::features::setup::accessibility

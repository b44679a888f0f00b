#include "velunor/features/setup/microphone.hpp"

#include "velunor/features/setup/state.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::setup::microphone {

namespace {

namespace g = generated;
namespace copy = protocol::copy;
using A = MicrophoneAuthorization;
using Intent = g::SetupMicrophoneIntent;
using Rows = g::MicrophoneInputsIntent;

}  // namespace

std::optional<g::SetupScreenNotice> MicrophoneStep::notice() const {
  if (!open_failed_) return std::nullopt;
  return g::SetupScreenNotice{"setup.microphone.notice",
                              phone_ ? copy::setup_phone_open_settings_failed() : copy::open_settings_failed(),
                              state::control("setup.microphone.notice.tryAgain", "Try again", state::secondary(),
                                             state::screen_intent(Intent::tryAgain), !requesting_)};
}

std::vector<g::SetupScreenControl> MicrophoneStep::controls() const {
  if (!authorization_) return {};
  const auto make = [&](const char* id, const char* title, g::ControlRole role, Intent intent, bool busy) {
    auto c = state::control(id, title, std::move(role), state::screen_intent(intent), !requesting_);
    c.busy = busy;
    return std::vector{c};
  };
  switch (*authorization_) {
    case A::NotDetermined:
      return make("setup.microphone.allow", "Allow microphone", state::primary(), Intent::allow, requesting_);
    case A::Authorized:
      return make("setup.microphone.continue", "Continue", state::primary(), Intent::continueSetup, false);
    case A::Denied:
      // Where the settings app can't be opened, the person can only leave.
      if (!phone_ && !copy::words().opens_settings)
        return make("setup.microphone.quit", "Quit", state::quiet(), Intent::quit, false);
      return make("setup.microphone.openSettings", "Open Settings", state::primary(), Intent::openSettings, false);
    case A::Restricted:
      if (phone_) {
        return make("setup.microphone.openSettings", "Open Settings", state::primary(), Intent::openSettings, false);
      }
      // A sound server that isn't running can be started: asked again, the
      // microphone is looked for afresh.
      if (copy::words().records_through_sound_server)
        return make("setup.microphone.tryAgain", "Try again", state::primary(), Intent::allow, requesting_);
      return make("setup.microphone.quit", "Quit", state::quiet(), Intent::quit, false);
  }
  return {};
}

std::optional<g::MicrophonePage> MicrophoneStep::page() const {
  if (!authorization_) return std::nullopt;
  g::MicrophonePage page{};
  page.notice = notice();
  page.controls = controls();
  const A a = *authorization_;
  page.screen = a == A::NotDetermined ? g::SetupMicrophoneScreen::ask
                : a == A::Authorized  ? g::SetupMicrophoneScreen::granted
                : a == A::Denied      ? g::SetupMicrophoneScreen::denied
                                      : g::SetupMicrophoneScreen::restricted;
  if (phone_) {
    switch (a) {
      case A::NotDetermined:
      case A::Authorized:
        page.heading = "Let Velunor hear you";
        page.body = copy::setup_phone_microphone_body();
        page.steps = {
            g::PermissionLine{copy::setup_phone_microphone_press_label(), copy::setup_phone_microphone_press(), true}};
        page.footnote = copy::setup_phone_microphone_asks_next();
        break;
      case A::Denied:
        page.heading = copy::setup_phone_microphone_blocked();
        page.body = copy::setup_phone_microphone_denied_body();
        page.announcement = page.heading;
        break;
      case A::Restricted:
        page.heading = copy::setup_phone_microphone_blocked();
        page.body = copy::setup_phone_microphone_restricted_body();
        page.announcement = page.heading;
        break;
    }
    return page;
  }
  switch (a) {
    case A::NotDetermined:
    case A::Authorized:
      page.heading = "Let Velunor hear you";
      page.body =
          "Velunor records only while you hold the hotkey. It never listens in the background, and there's no wake "
          "word.";
      if (a == A::Authorized) {
        if (!rows_available_) page.status = "Velunor can use the microphone now.";
        page.announcement = "Velunor can use the microphone now.";
        page.rows = rows_available_;
      }
      break;
    case A::Denied:
      page.heading = copy::microphone_blocked();
      page.body = copy::worded("Switch Velunor on in {microphone panel}, then come back to this window.");
      page.announcement = page.heading;
      break;
    case A::Restricted:
      // Where the microphone is reached through a sound server, nobody has
      // turned it off: the server isn't running.
      if (copy::words().records_through_sound_server) {
        page.heading = copy::no_sound_server();
        page.body = copy::no_sound_server_remedy();
      } else {
        page.heading = copy::microphone_blocked();
        page.body = copy::worded("Whoever manages this {computer} has turned the microphone off for apps.");
      }
      page.announcement = page.heading;
      break;
  }
  return page;
}

void MicrophoneStep::rows(Rows intent, effect::SetupEffects& out) const {
  if (rows_available_) out.push_back(effect::SetupEffect::SendRowsIntent{std::move(intent)});
}

bool MicrophoneStep::perform(Intent intent, effect::SetupEffects& out) {
  const auto wrapped = state::screen_intent(intent);
  const auto shown = notice();
  if (!state::offers(controls(), wrapped) && !(shown && state::offers(shown->action, wrapped))) return false;
  switch (intent) {
    case Intent::allow:
      ++generation_;
      open_failed_ = false;
      requesting_ = true;
      out.push_back(effect::SetupEffect::RequestMicrophone{generation_});
      return false;
    case Intent::continueSetup:
      open_failed_ = false;
      authorization_.reset();
      rows({Rows::leave{}}, out);
      return true;
    case Intent::openSettings:
    case Intent::tryAgain:
      out.push_back(effect::SetupEffect::OpenMicrophoneSettings{generation_});
      return false;
    case Intent::quit:
      out.push_back(effect::SetupEffect::Signal{g::SetupSignal::quit});
      return false;
  }
  return false;
}

bool MicrophoneStep::enter(A authorization) {
  activated_ = true;
  ++generation_;
  open_failed_ = false;
  requesting_ = false;
  if (authorization == A::Authorized) {
    authorization_.reset();
    return false;
  }
  authorization_ = authorization;
  return true;
}

bool MicrophoneStep::granted(effect::SetupEffects& out) {
  if (authorization_) open_failed_ = false;
  authorization_.reset();
  rows({Rows::leave{}}, out);
  return true;
}

bool MicrophoneStep::answered(std::uint64_t generation, A authorization, effect::SetupEffects& out) {
  if (generation != generation_) return false;
  requesting_ = false;
  if (phone_ && authorization == A::Authorized) return granted(out);
  if (authorization_ != authorization) open_failed_ = false;
  authorization_ = authorization;
  if (authorization == A::Authorized && activated_) {
    rows({Rows::enter{}}, out);
  } else {
    rows({Rows::leave{}}, out);
  }
  return false;
}

void MicrophoneStep::settings_opened(std::uint64_t generation, bool opened) {
  if (generation == generation_) open_failed_ = !opened;
}

bool MicrophoneStep::recheck(A authorization, effect::SetupEffects& out) {
  if (!authorization_ || requesting_) return false;
  if (phone_ && authorization == A::Authorized) return granted(out);
  if (authorization_ != authorization) open_failed_ = false;
  authorization_ = authorization;
  if (authorization == A::Authorized && activated_) {
    rows({Rows::enter{}}, out);
    rows({Rows::recheck{}}, out);
  } else {
    rows({Rows::leave{}}, out);
  }
  return false;
}

void MicrophoneStep::resign_active(effect::SetupEffects& out) {
  if (!authorization_) return;
  activated_ = false;
  rows({Rows::leave{}}, out);
}

void MicrophoneStep::leave(effect::SetupEffects& out) {
  ++generation_;
  if (authorization_) rows({Rows::leave{}}, out);
  authorization_.reset();
  open_failed_ = false;
  requesting_ = false;
}

}  // namespace velunor::features::setup::microphone

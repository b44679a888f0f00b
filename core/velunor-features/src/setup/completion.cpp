#include "velunor/features/setup/completion.hpp"

#include <string>

#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/settings/recording/conflict_sentence.hpp"
#include "velunor/features/setup/state.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::setup::completion {

namespace {

namespace g = generated;
namespace copy = protocol::copy;
using Intent = g::SetupDoneIntent;
using R = g::KeyRegistration;

}  // namespace

HoldKeyProblem HoldKeyProblem::of(const R& registration) {
  if (const auto* r = std::get_if<R::rejected>(&registration.value)) return {Rejected{r->key, r->conflict}};
  if (const auto* u = std::get_if<R::untrusted>(&registration.value)) return {Untrusted{u->key}};
  if (const auto* f = std::get_if<R::failed>(&registration.value)) return {Failed{f->key}};
  return {};
}

std::vector<copy::TextSegment> CompletionStep::body() const {
  if (phone_) return {copy::TextSegment::text(copy::setup_phone_done_body())};
  if (!context::talk_keys_heard()) return {copy::TextSegment::text("Here's everything you need to know.")};
  if (copy::x11_programs_only()) return {copy::TextSegment::text(copy::x11_programs_only_body())};
  return {copy::TextSegment::text("Talk instead of type, in any app. Here's everything you need to know.")};
}

std::vector<g::PermissionLine> CompletionStep::steps() const {
  if (!phone_) return {};
  return {{copy::setup_phone_done_pick_label(), copy::setup_phone_done_pick_hint(), true},
          {copy::setup_phone_done_hold_label(), copy::setup_phone_done_hold_hint(), true}};
}

std::vector<g::DoneCard> CompletionStep::cards() const {
  if (phone_) return {};
  // Where the desktop shows no item, its window opens when setup ends, and a
  // launch brings it back: nothing sends the person to look for the item.
  g::DoneCard item = copy::item_shown()
                         ? g::DoneCard{g::DoneCardKind::menuBar, copy::worded("Find it in your {item place}"),
                                       "Click it any time for settings"}
                         : g::DoneCard{g::DoneCardKind::menuBar, "Find it in its window",
                                       "Start Velunor again any time to bring it back"};
  // No key is promised where none can be heard; the notice says why.
  if (!context::talk_keys_heard()) return {std::move(item)};
  // Among a Wayland session's X11 programs, the key works only in theirs.
  return {std::move(item),
          {g::DoneCardKind::holdToTalk, "Hold to talk",
           copy::x11_programs_only() ? copy::x11_programs_only_caption()
                                     : std::string("Works in any app. Let go when you're done.")}};
}

std::optional<g::SetupScreenNotice> CompletionStep::notice(bool signing_out) const {
  // Where no key can be heard, that is the key's whole story: why, and what
  // to do, with nothing to try again.
  if (!phone_ && !context::talk_keys_heard())
    return g::SetupScreenNotice{"setup.done.hotkey", std::string(copy::words().no_global_keys), std::nullopt};
  if (problem_.none()) return std::nullopt;
  std::string message;
  const char* id = nullptr;
  std::string title;
  Intent intent = Intent::retryHotkey;
  if (const auto* u = std::get_if<HoldKeyProblem::Untrusted>(&problem_.value)) {
    message = copy::completion_untrusted(context::name(u->key));
    // Where the settings app can't be opened, the notice offers nothing.
    if (copy::words().opens_settings) title = copy::open_settings();
    id = "setup.done.openAccessibility", intent = Intent::openAccessibility;
  } else if (const auto* r = std::get_if<HoldKeyProblem::Rejected>(&problem_.value)) {
    message = settings::recording::conflict_sentence(r->key, r->conflict);
    id = "setup.done.changeKey", title = "Choose another key", intent = Intent::changeKey;
  } else {
    message = copy::completion_failed(context::name(std::get<HoldKeyProblem::Failed>(problem_.value).key));
    id = "setup.done.retryHotkey", title = "Try again", intent = Intent::retryHotkey;
  }
  std::optional<g::SetupScreenControl> action;
  if (shown_ && !title.empty())
    action = state::control(id, title, state::secondary(), state::screen_intent(intent), !signing_out);
  return g::SetupScreenNotice{"setup.done.hotkey", std::move(message), std::move(action)};
}

std::vector<g::SetupScreenControl> CompletionStep::controls(bool signing_out) const {
  if (!shown_) return {};
  if (phone_) {
    return {state::control("setup.done.tryInMessages", copy::setup_phone_try_in_messages(), state::primary(),
                           state::screen_intent(Intent::tryInMessages), !signing_out),
            state::control("setup.done.startUsing", copy::setup_phone_go_to_home(), state::quiet(),
                           state::screen_intent(Intent::startUsing), !signing_out)};
  }
  return {state::control("setup.done.openSettings", "Settings", state::quiet(),
                         state::screen_intent(Intent::openSettings), !signing_out),
          state::control("setup.done.startUsing", "Start using Velunor", state::primary(),
                         state::screen_intent(Intent::startUsing), !signing_out)};
}

std::optional<Intent> CompletionStep::perform(Intent intent, bool signing_out) const {
  const auto wrapped = state::screen_intent(intent);
  const auto shown_notice = notice(signing_out);
  if (state::offers(controls(signing_out), wrapped) || (shown_notice && state::offers(shown_notice->action, wrapped))) {
    return intent;
  }
  return std::nullopt;
}

}  // namespace velunor::features::setup::completion

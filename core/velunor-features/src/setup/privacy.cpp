#include "velunor/features/setup/privacy.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "velunor/features/setup/profession.hpp"
#include "velunor/features/setup/state.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::setup::privacy {

namespace {

namespace g = generated;
using client::error::ClientError;
using effect::SetupEffect;
using I = g::SetupPrivacyIntent;

g::SetupScreenToggle toggle(const char* id, const char* label, std::string hint, bool on, bool enabled, bool busy,
                            g::SetupScreenIntent turn_on, g::SetupScreenIntent turn_off) {
  return g::SetupScreenToggle{id, label, std::move(hint), on, enabled, busy, std::move(turn_on), std::move(turn_off)};
}

}  // namespace

std::vector<g::SetupScreenToggle> PrivacyStep::toggles() const {
  std::vector<g::SetupScreenToggle> list;
  if (context_ != Context::none && context_ != Context::failed) {
    const bool on = context_ != Context::reading && reading_ && reading_->value;
    const bool enabled = context_ == Context::loaded && reading_ && reading_->writable;
    list.push_back(toggle("setup.privacy.context", "Use nearby text for punctuation and formatting",
                          "Sends at most 1,000 characters either side of the cursor, and any text you select to "
                          "replace. No window or document title.",
                          on, enabled, context_ != Context::loaded, state::screen_intent(I{I::setContext{true}}),
                          state::screen_intent(I{I::setContext{false}})));
  }
  // Where the desktop lends no clipboard or paste keystroke, the choice is
  // shown off and closed, saying why; the stored consent stays as it is.
  const bool pastes = protocol::copy::pastes();
  list.push_back(toggle("setup.privacy.clipboard", "Use the clipboard to insert text",
                        pastes ? "Works across apps and terminals. Velunor restores your clipboard after pasting. "
                                 "Clipboard managers may keep your text."
                               : protocol::copy::no_paste_here(),
                        pastes && clipboard_consent_, pastes, false, state::screen_intent(I{I::setClipboard{true}}),
                        state::screen_intent(I{I::setClipboard{false}})));
  if (has_reliability_switch_) {
    list.push_back(toggle("setup.privacy.reliability", "Send reliability diagnostics",
                          "Whether each dictation went in, as codes and timings. Never what you said, typed or copied.",
                          reliability_diagnostics_, true, false, state::screen_intent(I{I::setReliability{true}}),
                          state::screen_intent(I{I::setReliability{false}})));
  }
  return list;
}

std::optional<g::SetupScreenNotice> PrivacyStep::notice() const {
  if (notice_ == Notice::none) return std::nullopt;
  const char* message = notice_ == Notice::unreachable ? "Velunor can't reach your account settings right now."
                        : notice_ == Notice::changedElsewhere
                            ? "This setting changed elsewhere. This is its current value."
                            : "Account settings are read-only. Try again to check "
                              "management support.";
  std::optional<g::SetupScreenControl> action;
  if (notice_ != Notice::changedElsewhere) {
    action = state::control("setup.privacy.notice.tryAgain", "Try again", state::secondary(),
                            state::screen_intent(I{I::tryAgain{}}),
                            context_ != Context::reading && context_ != Context::writing);
  }
  return g::SetupScreenNotice{"setup.privacy.notice", message, std::move(action)};
}

std::optional<g::PrivacyPage> PrivacyStep::page() const {
  if (!showing_) return std::nullopt;
  g::PrivacyPage page{};
  page.heading = "What Velunor does with your voice";
  page.facts = {protocol::copy::privacy_audio_where(), protocol::copy::privacy_audio_kept(),
                protocol::copy::privacy_kept_readers()};
  page.toggles = toggles();
  page.notice = notice();
  page.controls = {state::control("setup.privacy.finish", "Finish setup", state::primary(),
                                  state::screen_intent(I{I::finish{}}), true)};
  return page;
}

void PrivacyStep::read(bool rediscover, bool changed_elsewhere, effect::SetupEffects& out) {
  ++generation_;
  context_ = Context::reading;
  notice_ = Notice::none;
  out.push_back(SetupEffect::ReadContext{generation_, rediscover, changed_elsewhere});
}

void PrivacyStep::enter(bool clipboard_consent, bool reliability_diagnostics, effect::SetupEffects& out) {
  ++generation_;
  context_ = Context::none;
  notice_ = Notice::none;
  showing_ = true;
  clipboard_consent_ = clipboard_consent;
  reliability_diagnostics_ = reliability_diagnostics;
  if (has_context_port_) read(false, false, out);
}

void PrivacyStep::reset() {
  ++generation_;
  context_ = Context::none;
  notice_ = Notice::none;
  showing_ = false;
  reading_.reset();
}

bool PrivacyStep::perform(const I& intent, effect::SetupEffects& out) {
  if (!showing_) return false;
  const auto wrapped = state::screen_intent(intent);
  const auto list = toggles();
  const bool toggled = std::ranges::any_of(
      list, [&](const auto& t) { return t.enabled && (t.turn_on == wrapped || t.turn_off == wrapped); });
  const auto shown = notice();
  const bool offered =
      toggled || std::holds_alternative<I::finish>(intent.value) || (shown && state::offers(shown->action, wrapped));
  if (!offered) return false;
  if (const auto* context = std::get_if<I::setContext>(&intent.value)) {
    if (context_ != Context::loaded || !reading_ || context->on == reading_->value || !has_context_port_) return false;
    ++generation_;
    context_ = Context::writing;
    notice_ = Notice::none;
    out.push_back(SetupEffect::WriteContext{generation_, context->on, reading_->revision, reading_});
  } else if (const auto* clipboard = std::get_if<I::setClipboard>(&intent.value)) {
    clipboard_consent_ = clipboard->on;
    out.push_back(SetupEffect::WriteLocal{{g::SetupLocalChange::clipboardConsent{clipboard->on}}});
  } else if (const auto* reliability = std::get_if<I::setReliability>(&intent.value)) {
    if (reliability->on == reliability_diagnostics_ || !has_reliability_switch_) return false;
    reliability_diagnostics_ = reliability->on;
    out.push_back(SetupEffect::WriteLocal{{g::SetupLocalChange::reliabilityDiagnostics{reliability->on}}});
    out.push_back(SetupEffect::ReliabilityChanged{reliability->on});
  } else if (std::holds_alternative<I::tryAgain>(intent.value)) {
    if (has_context_port_) read(true, false, out);
  } else {
    out.push_back(SetupEffect::WriteLocal{{g::SetupLocalChange::privacySeen{}}});
    reset();
    return true;
  }
  return false;
}

void PrivacyStep::read_answered(std::uint64_t generation, bool changed_elsewhere, const ContextAnswer& answer) {
  if (generation != generation_) return;
  if (!answer) {
    context_ = Context::failed;
    notice_ = Notice::unreachable;
    return;
  }
  context_ = Context::loaded;
  reading_ = *answer;
  notice_ = !answer->writable ? Notice::readOnly : changed_elsewhere ? Notice::changedElsewhere : Notice::none;
}

void PrivacyStep::write_answered(std::uint64_t generation,
                                 const std::optional<settings::readings::ContextReading>& previous,
                                 const ContextAnswer& answer, effect::SetupEffects& out) {
  if (generation != generation_) return;
  if (answer) {
    context_ = Context::loaded;
    reading_ = *answer;
    return;
  }
  const ClientError& error = answer.error();
  if (error.is<ClientError::Indeterminate>()) {
    read(false, false, out);
  } else if (profession::revision_mismatch(error)) {
    read(false, true, out);
  } else {
    context_ = Context::loaded;
    reading_ = previous;
    notice_ = Notice::unreachable;
  }
}

}  // namespace velunor::features::setup::privacy

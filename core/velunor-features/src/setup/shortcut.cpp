#include "velunor/features/setup/shortcut.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "velunor/features/settings/recording/conflict_sentence.hpp"
#include "velunor/features/setup/state.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::setup::shortcut {

namespace {

namespace g = generated;
using context::HoldKey;
using effect::SetupEffect;
using I = g::SetupShortcutIntent;

bool conflicts_with(const KeyConflicts& conflicts, HoldKey key) {
  return std::ranges::any_of(conflicts, [&](const auto& entry) { return entry.first == key; });
}

}  // namespace

std::optional<g::KeyConflict> ShortcutStep::conflict_of(HoldKey key) const {
  // Where no key is heard, none is registered either: nothing is in its way.
  if (!context::talk_keys_heard()) return std::nullopt;
  for (const auto& [k, conflict] : conflicts_) {
    if (k == key) return conflict;
  }
  return std::nullopt;
}

std::optional<HoldKey> ShortcutStep::free_preset(const KeyConflicts& conflicts) {
  for (const auto key : context::preset_keys()) {
    if (!conflicts_with(conflicts, key)) return key;
  }
  return std::nullopt;
}

std::vector<g::SetupScreenControl> ShortcutStep::key_controls() const {
  // Where no key can be heard, none is offered: the page says why instead.
  if (!showing_ || recording_ || !context::talk_keys_heard()) return {};
  const auto presets = context::preset_keys();
  std::vector<HoldKey> keys(presets.begin(), presets.end());
  if (std::ranges::find(keys, selected_) == keys.end()) keys.push_back(selected_);
  std::vector<g::SetupScreenControl> list;
  for (const HoldKey key : keys) {
    list.push_back(state::control("setup.shortcut." + std::string(context::stored_name(key)), context::name(key),
                                  state::choice(key == selected_), state::screen_intent(I{I::choose{key}}), true));
  }
  list.push_back(state::control("setup.shortcut.setYourOwn", "Set your own", state::choice(false),
                                state::screen_intent(I{I::setYourOwn{}}), true));
  return list;
}

std::optional<g::SetupScreenControl> ShortcutStep::open_control() const {
  if (!showing_ || recording_ || !conflict_of(selected_)) return std::nullopt;
  if (!protocol::copy::words().opens_settings) return std::nullopt;
  return state::control("setup.shortcut.openKeyboardSettings", "Open Keyboard Settings", state::secondary(),
                        state::screen_intent(I{I::openKeyboardSettings{}}), true);
}

std::optional<g::SetupScreenControl> ShortcutStep::next_control() const {
  if (!showing_ || recording_) return std::nullopt;
  return state::control("setup.shortcut.continue", "Continue", state::primary(),
                        state::screen_intent(I{I::continueSetup{}}), !conflict_of(selected_));
}

std::optional<g::ShortcutPage> ShortcutStep::page() const {
  if (!showing_) return std::nullopt;
  g::ShortcutPage page{};
  const bool heard = context::talk_keys_heard();
  page.heading = heard ? "Choose your talk key" : "No talk key on this desktop";
  page.body = heard ? "Hold it while you speak. Pick something you don't use for anything else."
                    : "Velunor can finish setting up without one.";
  page.keys = key_controls();
  const auto conflict = conflict_of(selected_);
  if (conflict) {
    page.refusal = settings::recording::conflict_sentence(selected_, *conflict);
  } else if (const auto unheard = protocol::copy::words().no_global_keys; !unheard.empty()) {
    // No key is heard here: said where the key is chosen, once, and the
    // setup goes on without one.
    page.refusal = std::string(unheard);
  } else if (protocol::copy::x11_programs_only()) {
    // Among a Wayland session's X11 programs the key is heard only while one
    // of theirs is in front: said where the key is chosen, and the keys are
    // still offered, since setup's own window is one.
    page.refusal = protocol::copy::x11_programs_only_key();
  }
  if (own_refused_ && protocol::copy::words().no_global_keys.empty()) {
    // Said beside a refused key's own sentence, which still says why
    // Continue waits; where no key is heard at all, that sentence says it.
    std::string refused = page.refusal ? *page.refusal + ". " : std::string();
    refused += settings::recording::unrecorded_sentence().value_or("") + " Or choose one of the keys above.";
    page.refusal = std::move(refused);
  }
  page.open_settings = open_control();
  if (conflict && open_failed_) {
    page.open_failed =
        g::SetupScreenNotice{"setup.shortcut.notice", protocol::copy::open_settings_failed(), std::nullopt};
  }
  // No key to try where none is heard: the preview is left empty.
  if (heard) page.preview = held_ ? "That's your talk key" : "Try holding it now";
  page.held = heard && held_;
  page.next = next_control();
  page.recording = recording_;
  return page;
}

std::optional<HoldKey> ShortcutStep::perform(const I& intent, effect::SetupEffects& out) {
  const auto wrapped = state::screen_intent(intent);
  if (!state::offers(key_controls(), wrapped) && !state::offers(open_control(), wrapped) &&
      !state::offers(next_control(), wrapped)) {
    return std::nullopt;
  }
  if (const auto* chosen = std::get_if<I::choose>(&intent.value)) {
    selected_ = chosen->key;
    held_ = false;
    open_failed_ = false;
    own_refused_ = false;
    out.push_back(SetupEffect::SelectKey{chosen->key});
  } else if (std::holds_alternative<I::setYourOwn>(intent.value)) {
    // A recording that could hear no key is never opened: the page says
    // why instead, and the chosen key stays.
    if (!protocol::copy::words().records_keys) {
      own_refused_ = true;
      return std::nullopt;
    }
    held_ = false;
    recording_ = ++recording_count_;
    out.push_back(SetupEffect::OpenRecording{*recording_});
  } else if (std::holds_alternative<I::openKeyboardSettings>(intent.value)) {
    out.push_back(SetupEffect::OpenShortcutSettings{generation_});
  } else {
    ++generation_;
    stop(out);
    open_failed_ = false;
    own_refused_ = false;
    showing_ = false;
    held_ = false;
    return selected_;
  }
  return std::nullopt;
}

void ShortcutStep::show(std::optional<HoldKey> key, KeyConflicts conflicts, effect::SetupEffects& out) {
  ++generation_;
  conflicts_ = std::move(conflicts);
  open_failed_ = false;
  own_refused_ = false;
  if (key && !conflict_of(*key)) {
    selected_ = *key;
  } else {
    selected_ = free_preset(conflicts_).value_or(context::default_hold_key());
  }
  showing_ = true;
  listening_ = true;
  held_ = false;
  out.push_back(SetupEffect::StartKeys{generation_});
  out.push_back(SetupEffect::SelectKey{selected_});
}

void ShortcutStep::select_read(std::uint64_t generation, HoldKey key, KeyConflicts conflicts,
                               effect::SetupEffects& out) {
  if (generation != generation_ || !showing_) return;
  conflicts_ = std::move(conflicts);
  selected_ = key;
  held_ = false;
  open_failed_ = false;
  own_refused_ = false;
  out.push_back(SetupEffect::SelectKey{key});
}

void ShortcutStep::stop(effect::SetupEffects& out) {
  if (listening_) {
    listening_ = false;
    out.push_back(SetupEffect::StopKeys{});
  }
  if (recording_) {
    recording_.reset();
    out.push_back(SetupEffect::CloseRecording{});
  }
}

bool ShortcutStep::enter(std::optional<HoldKey> stored, KeyConflicts conflicts, effect::SetupEffects& out) {
  ++generation_;
  stop(out);
  if (!stored) {
    show(std::nullopt, std::move(conflicts), out);
    return true;
  }
  showing_ = false;
  return false;
}

void ShortcutStep::recheck(KeyConflicts conflicts) {
  if (!showing_) return;
  conflicts_ = std::move(conflicts);
  open_failed_ = false;
}

void ShortcutStep::leave(effect::SetupEffects& out) {
  ++generation_;
  stop(out);
  own_refused_ = false;
  showing_ = false;
  held_ = false;
}

void ShortcutStep::key_held(std::uint64_t generation, bool held) {
  if (showing_ && !recording_ && generation == generation_) held_ = held;
}

void ShortcutStep::settings_opened(std::uint64_t generation, bool opened) {
  if (generation == generation_) open_failed_ = !opened;
}

std::optional<HoldKey> ShortcutStep::recording_finished(std::uint64_t recording, std::optional<HoldKey> key) {
  if (!recording_ || *recording_ != recording) return std::nullopt;
  recording_.reset();
  if (key && showing_) return key;
  return std::nullopt;
}

}  // namespace velunor::features::setup::shortcut

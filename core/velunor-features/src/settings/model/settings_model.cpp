#include "velunor/features/settings/model/settings_model.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "velunor/features/settings/model/local_change.hpp"
#include "velunor/protocol/copy/vocabulary.hpp"
#include "velunor/protocol/generated/preference_intents.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/protocol/views/application.hpp"
#include "velunor/protocol/cases.hpp"

namespace velunor::features::settings::model {

namespace {

namespace wire = protocol::generated;
namespace application = protocol::views::application;
using engine::AccountChange;
using engine::EngineMessage;
using engine::EngineState;
using engine::LocalePhase;
using generated::SettingsIntent;
using Built = engine::AccountEngine::Built;

using velunor::protocol::Cases;

// The wire keys of the six selectable tones; the styles share them in the
// same order and add "off".
constexpr std::array<std::string_view, 7> kStyleKeys = {"formal",    "friendly",     "casual", "concise",
                                                        "matchPage", "preserveCode", "off"};

std::string_view style_key(wire::AppStyle style) { return kStyleKeys[style.value()]; }
std::string_view tone_key(wire::SelectableWritingTone tone) { return kStyleKeys[tone.value()]; }

// A built intent, or the decode failure of its construction.
template <typename T>
Built as_intent(std::expected<T, protocol::runtime::DecodeError> built) {
  if (!built) return std::unexpected(std::move(built.error()));
  return wire::PlatformPreferenceIntent(std::move(*built));
}

template <typename Payload, typename Value>
Built writing_option(Value value) {
  auto payload = Payload::make(value, {});
  if (!payload) return std::unexpected(std::move(payload.error()));
  return wire::PlatformPreferenceIntent(
      wire::PlatformPreferenceIntentSetWritingStyleOptionPayload(std::move(*payload)));
}

// An application setting for the stored application, in the platform
// identity the intent names.
Built app_override(const wire::Application& stored, std::optional<wire::AppStyle> style, std::optional<bool> context) {
  auto selected = application::selected(stored);
  if (!selected) return std::unexpected(std::move(selected.error()));
  return as_intent(wire::PlatformSetAppOverrideIntent::make(std::move(*selected), style, context, {}));
}

Built app_removal(const wire::Application& stored) {
  auto selected = application::selected(stored);
  if (!selected) return std::unexpected(std::move(selected.error()));
  return as_intent(wire::PlatformRemoveAppOverrideIntent::make(std::move(*selected), {}));
}

bool switch_value(const wire::WritingStyle& style, generated::WritingSwitch which) {
  switch (which) {
    case generated::WritingSwitch::removeDisfluencies:
      return style.remove_disfluencies();
    case generated::WritingSwitch::addPunctuation:
      return style.add_punctuation();
    case generated::WritingSwitch::applySpokenCorrections:
      return style.apply_spoken_corrections();
    case generated::WritingSwitch::tidyGrammar:
      return style.tidy_grammar();
    case generated::WritingSwitch::numbersAsDigits:
      return style.numbers_as_digits();
    case generated::WritingSwitch::allowEmoji:
      return style.allow_emoji();
  }
  return false;
}

generated::MicrophoneInputsIntent microphone(bool enter) {
  if (enter) return {generated::MicrophoneInputsIntent::enter{}};
  return {generated::MicrophoneInputsIntent::leave{}};
}

constexpr std::array<std::string_view, 27> kEffectNames = {"AccountCall",
                                                           "LocaleCall",
                                                           "ReadAppNames",
                                                           "ReadLocal",
                                                           "WriteLocal",
                                                           "BarChanged",
                                                           "ReadLogin",
                                                           "SetLogin",
                                                           "OpenLoginItems",
                                                           "ReadRegistration",
                                                           "RefreshRegistration",
                                                           "RetryRegistration",
                                                           "PauseForRecording",
                                                           "OpenPlatformSettings",
                                                           "ReadAutomaticInstalls",
                                                           "SetAutomaticInstalls",
                                                           "CheckForUpdate",
                                                           "InstallUpdate",
                                                           "MoveToApplications",
                                                           "OpenRecordingSheet",
                                                           "CloseRecordingSheet",
                                                           "MicrophoneListIntent",
                                                           "ReliabilityChanged",
                                                           "ChooseApp",
                                                           "OpenSetup",
                                                           "OpenLink",
                                                           "Navigate"};
static_assert(kEffectNames.size() == std::variant_size_v<decltype(SettingsEffect::value)>);

}  // namespace

std::ostream& operator<<(std::ostream& out, const SettingsEffect& effect) {
  return out << kEffectNames[effect.value.index()];
}

Built writing_intent(generated::WritingSwitch which, bool on) {
  switch (which) {
    case generated::WritingSwitch::removeDisfluencies:
      return writing_option<wire::PlatformPreferenceIntentSetWritingStyleOptionPayloadRemoveDisfluenciesPayload>(on);
    case generated::WritingSwitch::addPunctuation:
      return writing_option<wire::PlatformPreferenceIntentSetWritingStyleOptionPayloadAddPunctuationPayload>(on);
    case generated::WritingSwitch::applySpokenCorrections:
      return writing_option<wire::PlatformPreferenceIntentSetWritingStyleOptionPayloadApplySpokenCorrectionsPayload>(
          on);
    case generated::WritingSwitch::tidyGrammar:
      return writing_option<wire::PlatformPreferenceIntentSetWritingStyleOptionPayloadTidyGrammarPayload>(on);
    case generated::WritingSwitch::numbersAsDigits:
      return writing_option<wire::PlatformPreferenceIntentSetWritingStyleOptionPayloadNumbersAsDigitsPayload>(on);
    case generated::WritingSwitch::allowEmoji:
      break;
  }
  return writing_option<wire::PlatformPreferenceIntentSetWritingStyleOptionPayloadAllowEmojiPayload>(on);
}

SettingsModel::SettingsModel(SettingsStart start)
    : local_values(std::move(start.local)),
      registration_reading(std::move(start.registration)),
      account_engine(start.source, start.platform_identities),
      locale_engine(start.source),
      meters(start.meters),
      reliability_port(start.reliability_port),
      needs_move(start.needs_move),
      selected_pane(start.pane) {
  if (start.updater)
    updater_facts = UpdaterFacts{std::nullopt, start.updater->state, start.updater->automatically_installs};
}

UpdateWindowFacts SettingsModel::update_window() const {
  if (!updater_facts) return {};
  return UpdateWindowFacts{updater_facts->state, update_window_manual, update_window_open};
}

const wire::Preferences* SettingsModel::current_reading() const noexcept {
  if (const auto* loaded = std::get_if<EngineState::Loaded>(&account_engine.state.value)) return &loaded->reading;
  if (const auto* saving = std::get_if<EngineState::Saving>(&account_engine.state.value)) return &saving->reading;
  return nullptr;
}

std::optional<wire::AppPreference> SettingsModel::app(const std::string& id) const {
  const auto* reading = current_reading();
  if (reading == nullptr) return std::nullopt;
  for (const auto& preference : reading->apps()) {
    const std::string identity = account_engine.platform_identities
                                     ? application::key(preference.application(), false)
                                     : application::row_identifier(preference.application());
    if (identity == id) return preference;
  }
  return std::nullopt;
}

bool SettingsModel::metering() const noexcept {
  return microphone_visible && window_key && application_active && !dictation_listening;
}

std::vector<SettingsEffect> SettingsModel::reduce(SettingsInput input, std::uint64_t now) {
  Effects out;
  const UpdateWindowFacts before = update_window();
  bool refresh = false;
  std::visit(Cases{
                 [&](SettingsInput::Intent& i) {
                   // A select that changes nothing refreshes nothing either.
                   if (const auto* select = std::get_if<SettingsIntent::select>(&i.intent.value)) {
                     refresh = select->pane == generated::SettingsPane::apps && selected_pane != select->pane;
                   } else if (std::holds_alternative<SettingsIntent::shown>(i.intent.value)) {
                     refresh = true;
                   } else if (const auto* active = std::get_if<SettingsIntent::applicationActive>(&i.intent.value)) {
                     refresh = active->on;
                   }
                   intent(i.intent, now, out);
                 },
                 [&](SettingsInput::StampedIntent& i) { intent(i.intent, now, out); },
                 [&](SettingsInput::SignedOut&) { signed_out(out); },
                 [&](SettingsInput::AccountRead& i) {
                   account_engine.read_answered(i.generation, std::move(i.result));
                   settle_choice(out);
                 },
                 [&](SettingsInput::AccountWritten& i) {
                   if (auto call = account_engine.write_answered(i.generation, std::move(i.result))) {
                     out.push_back({std::move(*call)});
                   }
                   settle_choice(out);
                 },
                 [&](SettingsInput::AppNamesRead& i) {
                   if (i.generation == app_names_generation) app_names = std::move(i.names);
                 },
                 [&](SettingsInput::LocaleRead& i) { locale_engine.read_answered(i.generation, std::move(i.result)); },
                 [&](SettingsInput::LocaleWritten& i) {
                   if (auto call = locale_engine.write_answered(i.generation, std::move(i.result))) {
                     out.push_back({std::move(*call)});
                   }
                 },
                 [&](SettingsInput::Local& i) {
                   if (local_tickets.empty()) return;
                   const std::uint64_t ticket = local_tickets.front();
                   local_tickets.pop_front();
                   if (ticket == local_generation) local_values = std::move(i.values);
                 },
                 [&](SettingsInput::LoginRead& i) {
                   login_status = i.status;
                   if (i.failed) login_failed = *i.failed;
                 },
                 [&](SettingsInput::Registration& i) { registration_reading = std::move(i.reading); },
                 [&](SettingsInput::RegistrationAfterRecording& i) {
                   if (i.recording_generation != recording_generation || !awaiting_registration) return;
                   registration_reading = std::move(i.reading);
                   awaiting_registration = false;
                 },
                 [&](SettingsInput::PlatformSettingsOpened& i) { settings_open_failed = !i.opened; },
                 [&](SettingsInput::UpdaterStateChanged& i) {
                   if (updater_facts) updater_facts->state = std::move(i.state);
                 },
                 [&](SettingsInput::AutomaticInstalls& i) {
                   if (!updater_facts) return;
                   updater_facts->automatic_installs = i.on;
                   if (i.install_if_available &&
                       std::holds_alternative<generated::UpdaterState::available>(updater_facts->state.value)) {
                     out.push_back({SettingsEffect::InstallUpdate{}});
                   }
                 },
                 [&](SettingsInput::ChosenApp& i) {
                   choosing_app = false;
                   if (!i.bundle_id) return;
                   chosen_app = ChosenApplication{i.choice_generation, std::move(*i.bundle_id)};
                   settle_choice(out);
                 },
                 [&](SettingsInput::Moved& i) {
                   if (i.outcome == generated::AppMoveOutcome::failed) move_state = MoveState::failed;
                 },
                 [&](SettingsInput::Recorded& i) { recorded(i.key, out); },
                 [&](SettingsInput::RecordingFinished& i) {
                   if (i.recording_generation == recording_generation) recorded(i.key, out);
                 },
             },
             input.value);
  refresh_app_names = refresh_app_names || refresh;
  read_app_names(out);
  if (update_window() != before) previous_window = before;
  return out;
}

void SettingsModel::intent(const SettingsIntent& intent, std::uint64_t now, Effects& out) {
  using E = SettingsEffect;
  std::visit(
      Cases{
          [&](const SettingsIntent::select& i) {
            if (i.pane == selected_pane) return;
            selected_pane = i.pane;
            if (window_showing) shown(now, out);
          },
          [&](const SettingsIntent::shown&) { shown(now, out); },
          [&](const SettingsIntent::showing& i) {
            window_showing = i.on;
            if (!i.on) end_recording(out);
          },
          [&](const SettingsIntent::left&) {
            end_recording(out);
            microphone_visible = false;
            meter(out);
          },
          [&](const SettingsIntent::windowKey& i) {
            window_key = i.on;
            meter(out);
          },
          [&](const SettingsIntent::applicationActive& i) {
            application_active = i.on;
            if (i.on) {
              if (meters) out.push_back({E::MicrophoneListIntent{{generated::MicrophoneInputsIntent::recheck{}}}});
              if (window_showing && selected_pane == generated::SettingsPane::general) out.push_back({E::ReadLogin{}});
            }
            meter(out);
          },
          [&](const SettingsIntent::listening& i) {
            dictation_listening = i.on;
            meter(out);
          },
          [&](const SettingsIntent::registrationChanged&) {
            read_local(out);
            out.push_back({E::ReadRegistration{}});
          },
          [&](const SettingsIntent::accountShown&) { account_appeared(out); },
          [&](const SettingsIntent::loginItem& i) { out.push_back({E::SetLogin{i.on}}); },
          [&](const SettingsIntent::openLoginItems&) { out.push_back({E::OpenLoginItems{}}); },
          [&](const SettingsIntent::locale& i) {
            if (auto call = locale_engine.choose(i.locale_value)) out.push_back({std::move(*call)});
          },
          [&](const SettingsIntent::localeTryAgain&) {
            if (locale_engine.supported) out.push_back({locale_engine.start_read(true)});
          },
          [&](const SettingsIntent::signIn&) { out.push_back({E::OpenSetup{}}); },
          [&](const SettingsIntent::manageAccount&) { out.push_back({E::OpenLink{CoreLink::manageAccount}}); },
          [&](const SettingsIntent::sounds& i) { store({generated::LocalSettingChange::sounds{i.on}}, out); },
          [&](const SettingsIntent::position& i) {
            store({generated::LocalSettingChange::barEdge{i.edge}}, out);
            out.push_back({E::BarChanged{}});
          },
          [&](const SettingsIntent::showsWords& i) {
            store({generated::LocalSettingChange::barShowsWords{i.on}}, out);
          },
          [&](const SettingsIntent::hidesWhenIdle& i) {
            store({generated::LocalSettingChange::barHidesWhenIdle{i.on}}, out);
            out.push_back({E::BarChanged{}});
          },
          [&](const SettingsIntent::automaticUpdates& i) {
            if (updater_facts) out.push_back({E::SetAutomaticInstalls{i.on}});
          },
          [&](const SettingsIntent::profession& i) {
            const auto* reading = current_reading();
            if (reading == nullptr || reading->profession() == i.profession_value) return;
            account_change({AccountChange::Profession{i.profession_value}}, out);
          },
          [&](const SettingsIntent::professionWordList& i) {
            const auto* reading = current_reading();
            // An unset word list counts as on, as the pane shows it.
            if (reading == nullptr || reading->profession_word_list().value_or(true) == i.on) return;
            account_change({AccountChange::ProfessionWordList{i.on}}, out);
          },
          [&](const SettingsIntent::openDictionary&) {
            out.push_back({E::Navigate{ports::ShellDestination::dictionary}});
          },
          [&](const SettingsIntent::change&) {
            if (local_values.hold_keys.empty()) {
              start_recording(std::nullopt, out);
            } else {
              start_recording(local_values.hold_keys.front(), out);
            }
          },
          [&](const SettingsIntent::add&) { start_recording(std::nullopt, out); },
          [&](const SettingsIntent::changeKey& i) { start_recording(i.key, out); },
          [&](const SettingsIntent::removeShortcut& i) {
            std::vector<context::HoldKey> kept;
            for (const auto key : local_values.hold_keys) {
              if (key != i.key) kept.push_back(key);
            }
            store({generated::LocalSettingChange::holdKeys{std::move(kept)}}, out);
            out.push_back({E::RefreshRegistration{}});
            shortcuts_appeared(out);
          },
          [&](const SettingsIntent::openKeyboardSettings&) {
            out.push_back({E::OpenPlatformSettings{generated::PlatformSettingsPane::keyboard}});
          },
          [&](const SettingsIntent::openAccessibility&) {
            out.push_back({E::OpenPlatformSettings{generated::PlatformSettingsPane::accessibility}});
          },
          [&](const SettingsIntent::retryRegistration&) { out.push_back({E::RetryRegistration{}}); },
          [&](const SettingsIntent::switchBack& i) {
            if (i.on == local_values.microphone_fallback) return;
            store({generated::LocalSettingChange::microphoneFallback{i.on}}, out);
            if (meters)
              out.push_back({E::MicrophoneListIntent{{generated::MicrophoneInputsIntent::fallbackChanged{}}}});
          },
          [&](const SettingsIntent::writing& i) {
            const auto* reading = current_reading();
            if (reading == nullptr || switch_value(reading->writing_style(), i.switch_) == i.on) return;
            account_built(writing_intent(i.switch_, i.on), out);
          },
          [&](const SettingsIntent::profanity& i) {
            const auto* reading = current_reading();
            if (reading == nullptr || reading->writing_style().profanity() == i.handling) return;
            account_built(
                writing_option<wire::PlatformPreferenceIntentSetWritingStyleOptionPayloadProfanityPayload>(i.handling),
                out);
          },
          [&](const SettingsIntent::defaultTone& i) {
            const auto* reading = current_reading();
            if (reading == nullptr || style_key(reading->default_style()) == tone_key(i.tone)) return;
            account_built(as_intent(wire::PlatformSetDefaultStyleIntent::make(i.tone, {})), out);
          },
          [&](const SettingsIntent::accountTryAgain&) {
            if (auto call = account_engine.try_again()) out.push_back({std::move(*call)});
          },
          [&](const SettingsIntent::appStyle& i) {
            const auto found = app(i.app);
            if (!found || found->style() == i.style) return;
            account_built(app_override(found->application(), i.style, std::nullopt), out);
          },
          [&](const SettingsIntent::appContext& i) {
            const auto found = app(i.app);
            if (!found || found->context_enabled() == i.on) return;
            account_built(app_override(found->application(), std::nullopt, i.on), out);
          },
          [&](const SettingsIntent::removeApp& i) {
            const auto found = app(i.app);
            if (!found) return;
            account_built(app_removal(found->application()), out);
          },
          [&](const SettingsIntent::chooseApp&) {
            choosing_app = true;
            out.push_back({E::ChooseApp{account_engine.choice_generation}});
          },
          [&](const SettingsIntent::compatibility&) { out.push_back({E::OpenLink{CoreLink::compatibility}}); },
          [&](const SettingsIntent::context& i) {
            const auto* reading = current_reading();
            if (reading == nullptr || reading->context_enabled() == i.on) return;
            account_change({AccountChange::Context{i.on}}, out);
          },
          [&](const SettingsIntent::clipboard& i) {
            store({generated::LocalSettingChange::clipboardConsent{i.on}}, out);
            read_local(out);
          },
          [&](const SettingsIntent::preferClipboard& i) {
            store({generated::LocalSettingChange::preferClipboard{i.on}}, out);
            read_local(out);
          },
          [&](const SettingsIntent::reliability& i) {
            store({generated::LocalSettingChange::reliabilityDiagnostics{i.on}}, out);
            out.push_back({E::ReliabilityChanged{i.on}});
          },
          [&](const SettingsIntent::privacyNotice&) { out.push_back({E::OpenLink{CoreLink::privacyNotice}}); },
          [&](const SettingsIntent::updateWindowOpened& i) {
            if (updater_facts) {
              update_window_open = true;
              update_window_manual = i.manual;
            }
            look_for_update(out);
          },
          [&](const SettingsIntent::updateWindowClosed&) {
            if (updater_facts) update_window_open = false;
          },
          [&](const SettingsIntent::updateRequired&) {
            if (updater_facts) update_window_manual = false;
          },
          [&](const SettingsIntent::lookForUpdate&) { look_for_update(out); },
          [&](const SettingsIntent::installUpdate&) {
            if (updater_facts) out.push_back({E::InstallUpdate{}});
          },
          [&](const SettingsIntent::moveWindowOpened&) {
            if (move_state == MoveState::failed) move_state = MoveState::idle;
          },
          [&](const SettingsIntent::moveToApplications&) {
            if (!needs_move || move_state == MoveState::moving) return;
            move_state = MoveState::moving;
            out.push_back({E::MoveToApplications{}});
          },
      },
      intent.value);
}

void SettingsModel::shown(std::uint64_t now, Effects& out) {
  using Pane = generated::SettingsPane;
  microphone_visible = selected_pane == Pane::microphone;
  if (microphone_visible) read_local(out);
  meter(out);
  if (selected_pane != Pane::shortcuts && recording) {
    recording_generation += 1;
    out.push_back({SettingsEffect::CloseRecordingSheet{}});
    recorded(std::nullopt, out);
  }
  switch (selected_pane) {
    case Pane::general:
      read_local(out);
      if (updater_facts) {
        updater_facts->shown_at = now;
        out.push_back({SettingsEffect::ReadAutomaticInstalls{}});
      }
      out.push_back({SettingsEffect::ReadLogin{}});
      login_failed = false;
      if (locale_engine.phase != LocalePhase::loading && locale_engine.supported) {
        out.push_back({locale_engine.start_read(false)});
      }
      break;
    case Pane::shortcuts:
      shortcuts_appeared(out);
      break;
    case Pane::microphone:
      break;
    case Pane::privacy:
      read_local(out);
      account_appeared(out);
      break;
    case Pane::profession:
    case Pane::writingStyle:
    case Pane::apps:
      account_appeared(out);
      break;
  }
}

void SettingsModel::meter(Effects& out) const {
  if (meters) out.push_back({SettingsEffect::MicrophoneListIntent{microphone(metering())}});
}

void SettingsModel::read_local(Effects& out) {
  local_tickets.push_back(local_generation);
  out.push_back({SettingsEffect::ReadLocal{}});
}

void SettingsModel::store(generated::LocalSettingChange change, Effects& out) {
  local_generation += 1;
  apply(local_values, change);
  out.push_back({SettingsEffect::WriteLocal{std::move(change)}});
}

void SettingsModel::start_recording(std::optional<context::HoldKey> target, Effects& out) {
  if (recording) return;
  // A sheet that could hear no key is never opened, and the talk keys are
  // not paused for it.
  if (!protocol::copy::words().records_keys) {
    recording_refused = true;
    return;
  }
  recording_target = target;
  recording = true;
  recording_generation += 1;
  awaiting_registration = false;
  settings_open_failed = false;
  out.push_back({SettingsEffect::PauseForRecording{true}});
  std::vector<context::HoldKey> others;
  for (const auto key : local_values.hold_keys) {
    if (key != target) others.push_back(key);
  }
  out.push_back({SettingsEffect::OpenRecordingSheet{std::move(others)}});
}

void SettingsModel::end_recording(Effects& out) {
  if (!recording) return;
  recording_generation += 1;
  out.push_back({SettingsEffect::CloseRecordingSheet{}});
  recorded(std::nullopt, out);
}

void SettingsModel::recorded(std::optional<context::HoldKey> key, Effects& out) {
  if (!recording) return;
  recording = false;
  awaiting_registration = true;
  if (key) {
    auto keys = local_values.hold_keys;
    const auto found = recording_target ? std::find(keys.begin(), keys.end(), *recording_target) : keys.end();
    if (found == keys.begin() && found != keys.end()) {
      store({generated::LocalSettingChange::holdKey{*key}}, out);
    } else if (found != keys.end()) {
      *found = *key;
      store({generated::LocalSettingChange::holdKeys{std::move(keys)}}, out);
    } else {
      keys.push_back(*key);
      store({generated::LocalSettingChange::holdKeys{std::move(keys)}}, out);
    }
  }
  recording_target.reset();
  read_local(out);
  out.push_back({SettingsEffect::ReadRegistration{}});
  out.push_back({SettingsEffect::PauseForRecording{false}});
}

void SettingsModel::account_appeared(Effects& out) {
  if (!account_engine.available || account_engine.busy) return;
  if (auto call = account_engine.start_read(false)) out.push_back({std::move(*call)});
}

void SettingsModel::shortcuts_appeared(Effects& out) {
  read_local(out);
  out.push_back({SettingsEffect::ReadRegistration{}});
  settings_open_failed = false;
  recording_refused = false;
}

void SettingsModel::settle_choice(Effects& out) {
  if (account_engine.busy || !chosen_app) return;
  const ChosenApplication chosen = std::move(*chosen_app);
  chosen_app.reset();
  if (chosen.generation != account_engine.choice_generation ||
      !std::holds_alternative<EngineState::Loaded>(account_engine.state.value) || !account_engine.intents ||
      !account_engine.writable || account_engine.unreachable) {
    return;
  }
  auto platform = application::macos(protocol::runtime::NativeText::from_text(chosen.bundle_id));
  auto built = platform ? as_intent(wire::PlatformSetAppOverrideIntent::make(std::move(*platform), wire::AppStyle::off,
                                                                             std::nullopt, {}))
                        : Built(std::unexpected(std::move(platform.error())));
  if (!built) {
    account_engine.current_message = EngineMessage{EngineMessage::AppRefused{}};
    return;
  }
  if (auto call = account_engine.perform(AccountChange{std::move(*built)})) {
    out.push_back({std::move(*call)});
  }
}

void SettingsModel::look_for_update(Effects& out) const {
  if (!updater_facts) return;
  using S = generated::UpdaterState;
  const auto& state = updater_facts->state.value;
  if (std::holds_alternative<S::idle>(state) || std::holds_alternative<S::failed>(state)) {
    out.push_back({SettingsEffect::CheckForUpdate{}});
  } else if (std::holds_alternative<S::available>(state)) {
    out.push_back({SettingsEffect::InstallUpdate{}});
  }
}

void SettingsModel::read_app_names(Effects& out) {
  const bool settling = std::holds_alternative<EngineState::Loading>(account_engine.state.value) ||
                        std::holds_alternative<EngineState::Failed>(account_engine.state.value);
  if (account_engine.busy && settling) return;
  const bool forced = refresh_app_names;
  refresh_app_names = false;
  std::vector<std::string> ids;
  if (const auto* reading = current_reading()) {
    for (const auto& preference : reading->apps()) {
      if (auto id = application::bundle_id(preference.application())) ids.push_back(std::move(*id));
    }
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (!forced && ids == app_ids) return;
  std::erase_if(app_names, [&](const auto& entry) { return !std::binary_search(ids.begin(), ids.end(), entry.first); });
  app_ids = ids;
  app_names_generation += 1;
  if (!ids.empty()) out.push_back({SettingsEffect::ReadAppNames{std::move(ids), app_names_generation}});
}

void SettingsModel::account_change(AccountChange change, Effects& out) {
  if (auto call = account_engine.perform(std::move(change))) out.push_back({std::move(*call)});
}

void SettingsModel::account_built(Built built, Effects& out) {
  if (auto call = account_engine.perform_built(std::move(built))) out.push_back({std::move(*call)});
}

void SettingsModel::signed_out(Effects& out) {
  locale_engine.generation += 1;
  locale_engine.phase = LocalePhase::unknown;
  locale_engine.current_message.reset();
  locale_engine.queued_message.reset();
  auto& engine = account_engine;
  engine.choice_generation += 1;
  engine.generation += 1;
  engine.intents = false;
  engine.writable = false;
  engine.tones = false;
  engine.unreachable = false;
  engine.busy = false;
  engine.current_message.reset();
  if (engine.available) engine.state = EngineState{EngineState::Failed{service::ServiceStatus::signInRequired}};
  chosen_app.reset();
  end_recording(out);
}

}  // namespace velunor::features::settings::model

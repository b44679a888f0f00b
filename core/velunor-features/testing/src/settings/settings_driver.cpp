#include "velunor/features/testing/settings/settings_driver.hpp"

#include <map>
#include <type_traits>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/operations/control_operation.hpp"
#include "velunor/features/settings/model/local_change.hpp"
#include "velunor/features/testing/fixture/document.hpp"
#include "velunor/protocol/cases.hpp"

namespace velunor::features::settings::catalogue {

namespace {

namespace wire = protocol::generated;
using client::error::ClientError;
using client::operations::ControlOperation;
using model::SettingsEffect;
using model::SettingsInput;
using Role = EffectRole;

using velunor::protocol::Cases;

// The role of each case, by its type; a case without a role does not
// compile.
template <typename E>
constexpr Role role_of() {
  using S = SettingsEffect;
  if constexpr (std::is_same_v<E, engine::AccountCall> || std::is_same_v<E, engine::LocaleCall>) {
    return Role::serverRequest;
  } else if constexpr (std::is_same_v<E, S::ReadAppNames>) {
    return Role::appNames;
  } else if constexpr (std::is_same_v<E, S::ReadLocal>) {
    return Role::readLocal;
  } else if constexpr (std::is_same_v<E, S::WriteLocal>) {
    return Role::writeLocal;
  } else if constexpr (std::is_same_v<E, S::ReadLogin>) {
    return Role::readLogin;
  } else if constexpr (std::is_same_v<E, S::SetLogin>) {
    return Role::setLogin;
  } else if constexpr (std::is_same_v<E, S::ReadRegistration>) {
    return Role::readRegistration;
  } else if constexpr (std::is_same_v<E, S::PauseForRecording>) {
    return Role::registrationAfterRecording;
  } else if constexpr (std::is_same_v<E, S::OpenPlatformSettings>) {
    return Role::openPlatformSettings;
  } else if constexpr (std::is_same_v<E, S::ReadAutomaticInstalls>) {
    return Role::readAutomaticInstalls;
  } else if constexpr (std::is_same_v<E, S::SetAutomaticInstalls>) {
    return Role::setAutomaticInstalls;
  } else if constexpr (std::is_same_v<E, S::MoveToApplications>) {
    return Role::moveAndRelaunch;
  } else if constexpr (std::is_same_v<E, S::OpenRecordingSheet>) {
    return Role::openSheet;
  } else if constexpr (std::is_same_v<E, S::CloseRecordingSheet>) {
    return Role::closeSheet;
  } else if constexpr (std::is_same_v<E, S::ChooseApp>) {
    return Role::chooseApp;
  } else {
    // Shell-only work the examples never see: the bar, the login-items
    // pane, refreshing or retrying the registration, update checks and
    // installs, the microphone list, diagnostics, setup, links, navigation.
    static_assert(std::is_same_v<E, S::BarChanged> || std::is_same_v<E, S::OpenLoginItems> ||
                  std::is_same_v<E, S::RefreshRegistration> || std::is_same_v<E, S::RetryRegistration> ||
                  std::is_same_v<E, S::CheckForUpdate> || std::is_same_v<E, S::InstallUpdate> ||
                  std::is_same_v<E, S::MicrophoneListIntent> || std::is_same_v<E, S::ReliabilityChanged> ||
                  std::is_same_v<E, S::OpenSetup> || std::is_same_v<E, S::OpenLink> || std::is_same_v<E, S::Navigate>);
    return Role::dropped;
  }
}

template <std::size_t... At>
constexpr auto roles(std::index_sequence<At...>) {
  using Value = decltype(SettingsEffect::value);
  return std::array<Role, sizeof...(At)>{role_of<std::variant_alternative_t<At, Value>>()...};
}

bool is_read(const engine::AccountRequest& request) { return std::holds_alternative<engine::PreferencesRead>(request); }
bool is_read(const engine::LocaleRequest& request) { return std::holds_alternative<engine::PreferencesRead>(request); }

// The operation a write that left its outcome open was.
ControlOperation write_operation(const engine::AccountRequest& request) {
  if (std::holds_alternative<wire::PlatformPreferenceIntentRequest>(request)) {
    return ControlOperation::applyPreferenceIntent;
  }
  return ControlOperation::updatePreferences;
}
ControlOperation write_operation(const engine::LocaleRequest&) { return ControlOperation::updatePreferences; }

// The failure a scripted answer stands for, or none for a success or no
// answer at all.
std::optional<ClientError> failed(const Net& answer, bool read, ControlOperation operation) {
  if (const auto* failure = std::get_if<Net::Failure>(&answer.value)) return ClientError::api(failure->body);
  if (std::holds_alternative<Net::Offline>(answer.value)) {
    if (read) return features::fixture::transport_unavailable();
    return ClientError::indeterminate(operation);
  }
  return std::nullopt;
}

}  // namespace

const std::array<EffectRole, std::variant_size_v<decltype(SettingsEffect::value)>> kEffectRoles =
    roles(std::make_index_sequence<std::variant_size_v<decltype(SettingsEffect::value)>>{});

EffectRole role(const SettingsEffect& effect) noexcept { return kEffectRoles[effect.value.index()]; }

generated::LocalSettingsValues starting_local() {
  return {{context::default_hold_key()}, false, generated::BarEdge::bottom, true, false, true, false, false, false};
}

generated::RegistrationReading starting_registration() {
  return {{generated::KeyRegistration::registered{context::default_hold_key()}},
          {},
          {generated::ReplacementShortcut::unavailable{}}};
}

Driver::Driver(model::SettingsModel settings, state::SettingsFacts facts)
    : model(std::move(settings)), environment(std::move(facts)) {}

Driver Driver::setup(bool source, generated::SettingsPane pane, state::SettingsFacts environment, std::int64_t now,
                     std::optional<generated::UpdaterState> updater, bool needs_move) {
  model::SettingsStart start;
  const bool updates = updater.has_value();
  if (updater) start.updater = model::SettingsStart::UpdaterAnswers{std::move(*updater), true};
  start.local = starting_local();
  start.registration = starting_registration();
  // The server connection matches applications by their platform key.
  start.source = source;
  start.platform_identities = source;
  start.needs_move = needs_move;
  start.pane = pane;
  Driver driver(model::SettingsModel(std::move(start)), std::move(environment));
  driver.now = now;
  driver.local = starting_local();
  driver.registration = starting_registration();
  driver.automatic_updates = updates;
  return driver;
}

void Driver::send(generated::SettingsIntent intent) {
  if (!state::offers(state::of(model, environment), intent)) return;
  reduce({SettingsInput::Intent{std::move(intent)}});
}

void Driver::reduce(SettingsInput input) {
  for (auto& effect : model.reduce(std::move(input), static_cast<std::uint64_t>(now))) {
    effects.push_back(std::move(effect));
  }
  // An answer reduced while the queue is worked adds to the same queue.
  if (draining_) return;
  draining_ = true;
  while (!effects.empty()) {
    SettingsEffect effect = std::move(effects.front());
    effects.pop_front();
    answer(std::move(effect));
  }
  draining_ = false;
}

void Driver::answer(SettingsEffect effect) {
  using S = SettingsEffect;
  using I = SettingsInput;
  // The next scripted answer of a server request, if there is one.
  const auto next = [&]() -> std::optional<Net> {
    if (net.empty()) return std::nullopt;
    Net taken = std::move(net.front());
    net.pop_front();
    if (std::holds_alternative<Net::Pending>(taken.value)) return std::nullopt;
    return taken;
  };
  // A server request answered by the next scripted answer: the read gets
  // its reading of the preferences, the write the stored preferences.
  const auto serve = [&](auto& call, auto read_input, auto write_input, auto reading) {
    using Read = typename decltype(read_input)::type;
    using Written = typename decltype(write_input)::type;
    auto scripted = next();
    if (!scripted) return;
    const bool read = is_read(call.request);
    if (auto failure = failed(*scripted, read, write_operation(call.request))) {
      if (read) return reduce({Read{std::unexpected(std::move(*failure)), call.generation}});
      return reduce({Written{std::unexpected(std::move(*failure)), call.generation}});
    }
    auto& preferences = std::get<Net::Answered>(scripted->value).preferences;
    if (read) return reduce({Read{reading(std::move(preferences)), call.generation}});
    reduce({Written{std::move(preferences), call.generation}});
  };
  std::visit(Cases{
                 [&](engine::AccountCall& call) {
                   // A server that lets this client manage everything it keeps.
                   serve(call, std::type_identity<I::AccountRead>{}, std::type_identity<I::AccountWritten>{},
                         [](wire::Preferences preferences) {
                           return readings::PreferencesReading{std::move(preferences), true, true, true};
                         });
                 },
                 [&](engine::LocaleCall& call) {
                   serve(call, std::type_identity<I::LocaleRead>{}, std::type_identity<I::LocaleWritten>{},
                         [](const wire::Preferences& preferences) {
                           return readings::LocaleReading::answered(preferences, preferences.locale());
                         });
                 },
                 [&](S::ReadAppNames& e) {
                   std::map<std::string, std::string> found;
                   for (const auto& id : e.bundle_ids) {
                     for (const auto& [bundle_id, name] : names) {
                       if (bundle_id == id) {
                         found.emplace(id, name);
                         break;
                       }
                     }
                   }
                   reduce({I::AppNamesRead{e.generation, std::move(found)}});
                 },
                 [&](S::ReadLocal&) { reduce({I::Local{local}}); },
                 [&](S::WriteLocal& e) { model::apply(local, e.change); },
                 [&](S::ReadLogin&) {
                   reduce({I::LoginRead{std::nullopt, login}});
                 },
                 [&](S::SetLogin& e) {
                   login = e.on ? generated::LoginStatus::on : generated::LoginStatus::off;
                   reduce({I::LoginRead{false, login}});
                 },
                 [&](S::ReadRegistration&) { reduce({I::Registration{registration}}); },
                 [&](S::PauseForRecording& e) {
                   if (!e.paused) reduce({I::RegistrationAfterRecording{registration, model.recording_generation}});
                 },
                 [&](S::OpenPlatformSettings&) { reduce({I::PlatformSettingsOpened{true}}); },
                 [&](S::ReadAutomaticInstalls&) {
                   reduce({I::AutomaticInstalls{automatic_updates, false}});
                 },
                 [&](S::SetAutomaticInstalls& e) {
                   automatic_updates = e.on;
                   reduce({I::AutomaticInstalls{automatic_updates, e.on}});
                 },
                 [&](S::MoveToApplications&) {
                   if (move_outcome) reduce({I::Moved{*move_outcome}});
                 },
                 [&](S::OpenRecordingSheet& e) {
                   sheet.emplace(Sheet{recording::KeyRecordingModel(std::move(e.others)), model.recording_generation});
                 },
                 [&](S::CloseRecordingSheet&) {
                   if (!sheet || sheet->model.finished()) return;
                   (void)sheet->model.cancel();
                   finish(std::nullopt);
                 },
                 [&](S::ChooseApp& e) {
                   if (chooser.empty()) return reduce({I::ChosenApp{std::nullopt, e.choice_generation}});
                   auto chosen = std::move(chooser.front());
                   chooser.pop_front();
                   // No bundle id: the chooser never answers.
                   if (chosen) reduce({I::ChosenApp{std::move(chosen), e.choice_generation}});
                 },
                 [&](auto& e) {
                   // Only an effect whose role is to be dropped may go unhandled.
                   static_assert(role_of<std::decay_t<decltype(e)>>() == Role::dropped);
                 },
             },
             effect.value);
}

void Driver::key(generated::RecordedKey recorded, generated::KeyPhase phase) {
  if (!sheet) return;
  auto& sheet_model = sheet->model;
  const recording::SampledKey sample{{std::move(recorded), phase}, clock};
  std::vector<recording::RecordingAnswer> answers;
  const bool escape = std::holds_alternative<generated::RecordedKey::escape>(sample.event.key.value) &&
                      phase == generated::KeyPhase::down;
  if (escape) {
    answers = sheet_model.cancel();
  } else if (const auto pressed = sheet_model.needs_reading(sample)) {
    if (sheet_model.is_other(*pressed)) {
      sheet_model.refuse_duplicate(*pressed);
    } else {
      std::optional<generated::KeyConflict> conflict;
      for (const auto& [key, found] : conflicts) {
        if (key == *pressed) {
          conflict = found;
          break;
        }
      }
      answers = sheet_model.apply(sample, conflict);
    }
  } else {
    answers = sheet_model.apply(sample, std::nullopt);
  }
  sheet_effects(answers);
}

void Driver::hold(context::HoldKey held, async::Duration duration) {
  key({generated::RecordedKey::hold{held}}, generated::KeyPhase::down);
  clock = clock.saturating_add(duration);
  key({generated::RecordedKey::hold{held}}, generated::KeyPhase::up);
}

void Driver::accept_recording() {
  if (!sheet || sheet->model.finished() ||
      !std::holds_alternative<recording::KeyRecordingModel::Captured>(sheet->model.phase())) {
    return;
  }
  sheet_effects(sheet->model.intent(generated::KeyRecordingIntent::use));
}

void Driver::sheet_effects(const std::vector<recording::RecordingAnswer>& answers) {
  for (const auto& answer : answers) {
    // Listening again needs nothing: the driver feeds the keys itself.
    if (answer.kind == recording::RecordingAnswer::Kind::listenAgain) continue;
    finish(answer.key);
  }
}

void Driver::finish(std::optional<context::HoldKey> key) {
  if (!sheet) return;
  const std::uint64_t generation = sheet->recording_generation;
  sheet.reset();
  reduce({SettingsInput::RecordingFinished{generation, key}});
}

generated::SettingsCatalogueEntry Driver::entry(std::string id) && {
  std::optional<generated::KeyRecordingState> open;
  if (sheet) open = sheet->model.state();
  return {std::move(id), state::of(model, environment), std::move(open)};
}

}  // namespace velunor::features::settings::catalogue

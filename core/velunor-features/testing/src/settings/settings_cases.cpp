// The fixed list of settings examples: which facts each driver starts
// from, which answers wait in its queues and which steps follow.

#include <algorithm>
#include <array>
#include <utility>

#include "velunor/features/testing/settings/settings_driver.hpp"
#include "velunor/features/testing/settings/settings_fixture.hpp"
#include "velunor/protocol/views/application.hpp"

namespace velunor::features::settings::catalogue {

namespace {

namespace fixture = features::fixture;
namespace wire = protocol::generated;
using fixture::JsonValue;
using fixture::Read;
using generated::SettingsCatalogueEntry;
using generated::SettingsPane;
using generated::UpdaterState;
using I = generated::SettingsIntent;
using K = context::HoldKey;
using Entries = std::vector<SettingsCatalogueEntry>;

constexpr auto kSecond = async::Duration::from_seconds(1);

// One case on its fresh driver. A derived preferences value that does not
// decode marks the run failed, and with it the whole list.
struct Run {
  const SettingsFixture& fixture;
  Driver driver;
  bool failed = false;

  void answered(std::optional<wire::Preferences> preferences) {
    if (!preferences) {
      failed = true;
      return;
    }
    driver.net.push_back({Net::Answered{std::move(*preferences)}});
  }
  void refused(const wire::ApiError& body) { driver.net.push_back({Net::Failure{body}}); }
  void offline() { driver.net.push_back({Net::Offline{}}); }
  void pending() { driver.net.push_back({Net::Pending{}}); }
  void send(I intent) { driver.send(std::move(intent)); }
  // What the window sends as it comes up.
  void opening() {
    send({I::showing{true}});
    send({I::windowKey{true}});
    send({I::shown{}});
  }
  void hold(K key, async::Duration duration) { driver.hold(key, duration); }
  // The row of a drawn app; the server connection names rows by the
  // application's platform key.
  std::string row(const std::string& bundle_id) const {
    const JsonValue units = JsonValue::string(bundle_id);
    return protocol::views::application::mac_key(*units.if_string(), false);
  }
  Read<SettingsCatalogueEntry> entry(std::string_view id) && {
    if (failed) return fixture::refused();
    return std::move(driver).entry(std::string(id));
  }
};

using Steps = void (*)(Run&);

struct Case {
  std::string_view id;
  // Direct changes before the opening intents, then the steps after them.
  Steps before = nullptr;
  Steps steps = nullptr;
};

state::SettingsFacts facts_of(const SettingsFixture& fixture, ports::Formatter& formatter,
                              const context::AppContext& context, bool phone) {
  return {formatter, context.links(), fixture.data.short_version, phone};
}

Run start(const SettingsFixture& fixture, const state::SettingsFacts& facts, bool source, SettingsPane pane,
          std::optional<UpdaterState> updater = std::nullopt, bool needs_move = false) {
  return Run{fixture, Driver::setup(source, pane, facts, fixture.data.now_ms, std::move(updater), needs_move)};
}

Read<SettingsCatalogueEntry> finish(Run run, const Case& run_case) {
  if (run_case.before != nullptr) run_case.before(run);
  run.opening();
  if (run_case.steps != nullptr) run_case.steps(run);
  return std::move(run).entry(run_case.id);
}

// Group A: general, shortcuts, key recording, microphone, setup recording.

void shortcuts_multiple(Run& run) {
  run.send({I::add{}});
  run.hold(K::leftShift, kSecond);
  run.driver.accept_recording();
  run.send({I::add{}});
  run.hold(K::f8, kSecond);
  run.driver.accept_recording();
}

void registration_changed(Run& run, generated::KeyRegistration status) {
  run.driver.registration.status = std::move(status);
  run.send({I::registrationChanged{}});
}

const std::array<Case, 26> kGeneral{{
    {"general"},
    {"general-login-approval", [](Run& run) { run.driver.login = generated::LoginStatus::needsApproval; }},
    {"general-locale-saving", nullptr,
     [](Run& run) {
       run.pending();
       run.send({I::locale{wire::Locale::americanEnglish}});
     }},
    {"general-locale-changed-elsewhere", nullptr,
     [](Run& run) {
       run.refused(run.fixture.data.conflict);
       run.answered(run.fixture.locale(10));
       run.send({I::locale{wire::Locale::americanEnglish}});
     }},
    {"general-locale-offline"},
    {"general-signed-out", nullptr,
     [](Run& run) {
       run.refused(run.fixture.data.device_revoked);
       run.send({I::locale{wire::Locale::americanEnglish}});
     }},
    {"general-no-origin"},
    {"general-bar-choices", nullptr,
     [](Run& run) {
       run.send({I::sounds{true}});
       run.send({I::position{generated::BarEdge::top}});
       run.send({I::showsWords{false}});
       run.send({I::hidesWhenIdle{true}});
     }},
    {"shortcuts"},
    {"shortcuts-multiple", nullptr, shortcuts_multiple},
    {"shortcuts-partial-conflict", nullptr,
     [](Run& run) {
       using R = generated::KeyRegistration;
       shortcuts_multiple(run);
       run.driver.registration = {
           {R::registered{K::leftShift}},
           {{context::default_hold_key(),
             {R::rejected{context::default_hold_key(), generated::KeyConflict::globeChangesInputSource}}},
            {K::leftShift, {R::registered{K::leftShift}}},
            {K::f8, {R::registered{K::f8}}}},
           {generated::ReplacementShortcut::unavailable{}}};
       run.send({I::registrationChanged{}});
     }},
    {"shortcuts-rejected", nullptr,
     [](Run& run) {
       registration_changed(run, {generated::KeyRegistration::rejected{
                                     context::default_hold_key(), generated::KeyConflict::globeChangesInputSource}});
     }},
    {"shortcuts-untrusted", nullptr,
     [](Run& run) { registration_changed(run, {generated::KeyRegistration::untrusted{context::default_hold_key()}}); }},
    {"shortcuts-choosing-in-setup", nullptr,
     [](Run& run) { registration_changed(run, {generated::KeyRegistration::paused{}}); }},
    {"recording-waiting", nullptr, [](Run& run) { run.send({I::change{}}); }},
    {"recording-duplicate", nullptr,
     [](Run& run) {
       run.send({I::add{}});
       run.hold(context::default_hold_key(), kSecond);
     }},
    {"recording-refused", nullptr,
     [](Run& run) {
       run.driver.conflicts = {{K::controlSpace, generated::KeyConflict::systemShortcut}};
       run.send({I::change{}});
       run.driver.key({generated::RecordedKey::hold{K::controlSpace}}, generated::KeyPhase::down);
     }},
    {"recording-unsupported", nullptr,
     [](Run& run) {
       run.send({I::change{}});
       run.driver.key({generated::RecordedKey::hold{K::leftCommand}}, generated::KeyPhase::down);
       run.driver.key({generated::RecordedKey::other{{generated::ChordModifier::command}, generated::ChordKey::other}},
                      generated::KeyPhase::down);
     }},
    {"recording-too-short", nullptr,
     [](Run& run) {
       run.send({I::change{}});
       run.hold(K::rightOption, async::Duration::from_millis(300));
     }},
    {"recording-accepted", nullptr,
     [](Run& run) {
       run.send({I::change{}});
       run.hold(K::rightOption, kSecond);
     }},
    {"recording-shift", nullptr,
     [](Run& run) {
       run.send({I::change{}});
       run.hold(K::leftShift, kSecond);
     }},
    {"microphone"},
    {"microphone-fallback"},
    {"microphone-chosen-missing", nullptr, [](Run& run) { run.send({I::switchBack{false}}); }},
    {"microphone-blocked"},
    {"setup-set-your-own", nullptr,
     [](Run& run) {
       // As the setup flow opens it: straight away, with no keys in use.
       run.driver.sheet.emplace(
           Driver::Sheet{recording::KeyRecordingModel(std::vector<K>{}), run.driver.model.recording_generation});
       run.hold(K::controlSpace, kSecond);
     }},
}};

Read<SettingsCatalogueEntry> general(const SettingsFixture& fixture, const state::SettingsFacts& facts,
                                     const Case& run_case) {
  const std::string_view id = run_case.id;
  const bool general_pane = id.starts_with("general");
  const bool source = general_pane && id != "general-no-origin";
  const SettingsPane pane = general_pane                   ? SettingsPane::general
                            : id.starts_with("microphone") ? SettingsPane::microphone
                                                           : SettingsPane::shortcuts;
  Run run = start(fixture, facts, source, pane);
  if (id == "general-locale-offline") {
    run.offline();
  } else if (source) {
    run.answered(fixture.locale(8));
  }
  return finish(std::move(run), run_case);
}

// Group B: writing style, apps, privacy.

// The drawn apps at revision 9 after a change elsewhere, with the
// writing style and context flag given.
void changed_elsewhere(Run& run, std::optional<JsonValue> writing_style, std::optional<bool> context_enabled,
                       std::size_t apps) {
  run.refused(run.fixture.data.conflict);
  run.answered(run.fixture.preferences(9, std::move(writing_style), context_enabled, run.fixture.drawn_apps(apps)));
}

std::size_t all_drawn(const Run& run) { return run.fixture.data.drawn_apps.size(); }

const std::array<Case, 24> kAccount{{
    {"writing-style"},
    {"writing-style-saving", nullptr,
     [](Run& run) {
       run.pending();
       run.send({I::writing{generated::WritingSwitch::tidyGrammar, true}});
     }},
    {"writing-style-changed-elsewhere", nullptr,
     [](Run& run) {
       const JsonValue* style = run.fixture.value.get("writingStyle");
       changed_elsewhere(run,
                         with(style != nullptr ? *style : JsonValue(), "numbersAsDigits", JsonValue::boolean(true)),
                         std::nullopt, all_drawn(run));
       run.send({I::writing{generated::WritingSwitch::tidyGrammar, true}});
     }},
    {"writing-style-offline"},
    {"writing-style-lost-then-offline", nullptr,
     [](Run& run) {
       run.offline();
       run.offline();
       run.send({I::writing{generated::WritingSwitch::tidyGrammar, true}});
     }},
    {"writing-style-signed-out"},
    {"writing-style-no-origin"},
    {"apps"},
    {"apps-empty"},
    {"apps-unknown-name"},
    {"apps-choosing", nullptr,
     [](Run& run) {
       run.driver.chooser.push_back(std::nullopt);
       run.send({I::chooseApp{}});
     }},
    {"apps-saving", nullptr,
     [](Run& run) {
       run.pending();
       run.send({I::appStyle{run.row(run.fixture.data.edited_app), wire::AppStyle::casual}});
     }},
    {"apps-full", nullptr,
     [](Run& run) {
       run.refused(run.fixture.data.limit);
       run.driver.chooser.push_back(run.fixture.data.chosen_app);
       run.send({I::chooseApp{}});
     }},
    {"apps-cannot-keep", nullptr,
     [](Run& run) {
       run.driver.chooser.push_back(run.fixture.data.invalid_app);
       run.send({I::chooseApp{}});
     }},
    {"apps-changed-elsewhere", nullptr,
     [](Run& run) {
       changed_elsewhere(run, std::nullopt, std::nullopt, all_drawn(run) - 1);
       run.send({I::appStyle{run.row(run.fixture.data.edited_app), wire::AppStyle::casual}});
     }},
    {"apps-offline"},
    {"apps-context-off"},
    {"privacy"},
    {"privacy-clipboard-on"},
    {"privacy-context-saving", nullptr,
     [](Run& run) {
       run.pending();
       run.send({I::context{false}});
     }},
    {"privacy-changed-elsewhere", nullptr,
     [](Run& run) {
       changed_elsewhere(run, std::nullopt, true, all_drawn(run));
       run.send({I::context{false}});
     }},
    {"privacy-offline"},
    {"privacy-signed-out"},
    {"privacy-no-origin"},
}};

Read<SettingsCatalogueEntry> account(const SettingsFixture& fixture, const state::SettingsFacts& facts,
                                     const Case& run_case) {
  const std::string_view id = run_case.id;
  const bool source = id != "writing-style-no-origin" && id != "privacy-no-origin";
  const SettingsPane pane = id.starts_with("writing-style") ? SettingsPane::writingStyle
                            : id.starts_with("apps")        ? SettingsPane::apps
                                                            : SettingsPane::privacy;
  Run run = start(fixture, facts, source, pane);
  const auto& data = fixture.data;
  for (const auto& drawn : data.drawn_apps) {
    if (id == "apps-unknown-name" && drawn.bundle_id == data.unknown_name_app) continue;
    run.driver.names.emplace_back(drawn.bundle_id, drawn.name);
  }
  if (id == "writing-style-offline" || id == "apps-offline" || id == "privacy-offline") {
    run.offline();
  } else if (id == "writing-style-signed-out" || id == "privacy-signed-out") {
    run.refused(data.device_revoked);
  } else if (source) {
    std::optional<JsonValue> apps = fixture.drawn_apps(data.drawn_apps.size());
    if (id == "apps-empty") apps = JsonValue::array();
    if (id == "apps-full") apps = fixture.full_apps();
    const std::optional<bool> context_enabled = id == "apps-context-off" ? std::optional(false) : std::nullopt;
    if (!apps) return fixture::refused();
    run.answered(fixture.preferences(7, std::nullopt, context_enabled, std::move(*apps)));
  }
  if (id == "privacy-clipboard-on" || id == "privacy-offline") run.driver.local.clipboard_consent = true;
  return finish(std::move(run), run_case);
}

// Group C: updates and the move to Applications.

struct UpdateCase {
  std::string_view id;
  UpdaterState (*state)(const CatalogueData&);
  bool needs_move = false;
  Steps steps = nullptr;
};

UpdaterState checked(const CatalogueData& data) { return {UpdaterState::idle{data.checked_ms}}; }
UpdaterState checking(const CatalogueData&) { return {UpdaterState::checking{}}; }
UpdaterState found(const CatalogueData& data) { return {UpdaterState::available{{data.found_version}}}; }

void automatic(Run& run) { run.send({I::updateWindowOpened{false}}); }
void manual(Run& run) { run.send({I::updateWindowOpened{true}}); }

const std::array<UpdateCase, 12> kUpdates{{
    {"general-updates-up-to-date", checked},
    {"general-updates-ready",
     [](const CatalogueData& data) { return UpdaterState{UpdaterState::ready{{data.found_version}}}; }},
    {"update-window-found", found, false, automatic},
    {"update-window-looking", checking, false, automatic},
    {"manual-checking", checking, false, manual},
    {"manual-current", checked, false, manual},
    {"manual-found", found, false, manual},
    {"manual-offline",
     [](const CatalogueData&) { return UpdaterState{UpdaterState::failed{generated::UpdaterFailure::offline}}; }, false,
     manual},
    {"manual-unavailable", [](const CatalogueData&) { return UpdaterState{UpdaterState::off{}}; }, false, manual},
    {"manual-disk-image",
     [](const CatalogueData&) {
       return UpdaterState{UpdaterState::failed{generated::UpdaterFailure::runningFromDiskImage}};
     },
     true, manual},
    {"move-offer", checking, true, [](Run& run) { run.send({I::moveWindowOpened{}}); }},
    {"move-refused", checking, true,
     [](Run& run) {
       run.send({I::moveWindowOpened{}});
       run.driver.move_outcome = generated::AppMoveOutcome::failed;
       run.send({I::moveToApplications{}});
     }},
}};

Read<SettingsCatalogueEntry> update(const SettingsFixture& fixture, const state::SettingsFacts& facts,
                                    const UpdateCase& update_case) {
  Run run =
      start(fixture, facts, false, SettingsPane::general, update_case.state(fixture.data), update_case.needs_move);
  return finish(std::move(run), {update_case.id, nullptr, update_case.steps});
}

// Group D: the replace-shortcut row.

struct ReplaceCase {
  std::string_view id;
  K key;
  generated::ReplacementShortcut replacement;
  generated::KeyRegistration status;
};

Read<SettingsCatalogueEntry> replace(const SettingsFixture& fixture, const state::SettingsFacts& facts,
                                     const ReplaceCase& replace_case) {
  Run run = start(fixture, facts, false, SettingsPane::shortcuts);
  run.driver.local.hold_keys = {replace_case.key};
  run.driver.registration = {replace_case.status, {}, replace_case.replacement};
  // Only the showing of the pane, as when the row is looked at again.
  run.send({I::shown{}});
  return std::move(run).entry(replace_case.id);
}

std::vector<ReplaceCase> replace_cases() {
  using R = generated::ReplacementShortcut;
  using S = generated::KeyRegistration;
  return {
      {"settings-replace-row",
       context::default_hold_key(),
       {R::registered{context::default_hold_key()}},
       {S::registered{context::default_hold_key()}}},
      {"settings-replace-row-space", K::optionSpace, {R::registered{K::optionSpace}}, {S::registered{K::optionSpace}}},
      {"settings-replace-row-rejected",
       K::optionSpace,
       {R::rejected{K::optionSpace, generated::KeyConflict::systemShortcut}},
       {S::registered{K::optionSpace}}},
  };
}

// Group E: profession, with the document's own value and two others.

struct ProfessionCase {
  std::string_view id;
  std::optional<std::string_view> profession;
};

constexpr std::array<ProfessionCase, 3> kProfessions{{
    {"profession", std::nullopt},
    {"profession-vet", "vet"},
    {"profession-something-else", "other"},
}};

Read<SettingsCatalogueEntry> profession(const SettingsFixture& fixture, const state::SettingsFacts& facts,
                                        const ProfessionCase& profession_case) {
  Run run = start(fixture, facts, true, SettingsPane::profession);
  JsonValue value = with(fixture.value, "revision", JsonValue::integer(7));
  if (profession_case.profession) value = with(value, "profession", JsonValue::string(*profession_case.profession));
  auto decoded = fixture::decoded<wire::Preferences>(value);
  run.answered(decoded ? std::optional(std::move(*decoded)) : std::nullopt);
  return finish(std::move(run), {profession_case.id});
}

// Appends the entry, or reports the failure of the whole list.
bool add(Entries& entries, Read<SettingsCatalogueEntry> entry) {
  if (!entry) return false;
  entries.push_back(std::move(*entry));
  return true;
}

// The phone list: desktop namesakes, in this order.
constexpr std::array<std::string_view, 11> kPhone{"general",
                                                  "general-locale-saving",
                                                  "general-locale-offline",
                                                  "general-signed-out",
                                                  "general-no-origin",
                                                  "writing-style",
                                                  "writing-style-saving",
                                                  "writing-style-changed-elsewhere",
                                                  "writing-style-offline",
                                                  "writing-style-signed-out",
                                                  "writing-style-no-origin"};

}  // namespace

Read<Entries> SettingsFixture::catalogue(ports::Formatter& formatter, const context::AppContext& context) const {
  const auto facts = facts_of(*this, formatter, context, false);
  Entries entries;
  for (const auto& run_case : kGeneral) {
    if (!add(entries, general(*this, facts, run_case))) return fixture::refused();
  }
  for (const auto& run_case : kAccount) {
    if (!add(entries, account(*this, facts, run_case))) return fixture::refused();
  }
  for (const auto& update_case : kUpdates) {
    if (!add(entries, update(*this, facts, update_case))) return fixture::refused();
  }
  for (const auto& replace_case : replace_cases()) {
    if (!add(entries, replace(*this, facts, replace_case))) return fixture::refused();
  }
  for (const auto& profession_case : kProfessions) {
    if (!add(entries, profession(*this, facts, profession_case))) return fixture::refused();
  }
  return entries;
}

Read<Entries> SettingsFixture::phone_catalogue(ports::Formatter& formatter, const context::AppContext& context) const {
  const auto facts = facts_of(*this, formatter, context, true);
  Entries entries;
  for (const auto id : kPhone) {
    const auto named = [&](const Case& run_case) { return run_case.id == id; };
    if (const auto found = std::find_if(kGeneral.begin(), kGeneral.end(), named); found != kGeneral.end()) {
      if (!add(entries, general(*this, facts, *found))) return fixture::refused();
    } else if (const auto other = std::find_if(kAccount.begin(), kAccount.end(), named); other != kAccount.end()) {
      if (!add(entries, account(*this, facts, *other))) return fixture::refused();
    }
  }
  return entries;
}

}  // namespace velunor::features::settings::catalogue

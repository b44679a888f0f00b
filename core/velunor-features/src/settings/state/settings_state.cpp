#include "velunor/features/settings/state/settings_state.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "sections.hpp"
#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/settings/recording/conflict_sentence.hpp"
#include "velunor/features/settings/state/update_window.hpp"
#include "velunor/protocol/copy/catalogue.hpp"
#include "velunor/protocol/cases.hpp"

namespace velunor::features::settings::state {

namespace sections {

generated::ControlRole primary() { return {generated::ControlRole::primary{}}; }
generated::ControlRole secondary() { return {generated::ControlRole::secondary{}}; }
generated::ControlRole quiet() { return {generated::ControlRole::quiet{}}; }

generated::SettingsControl control(std::string id, std::string title, generated::ControlRole role,
                                   generated::SettingsIntent intent, bool enabled, bool busy) {
  return {std::move(id), std::move(title), std::move(role), std::move(intent), enabled, busy};
}

generated::SettingsToggle toggle(std::string id, std::string label, std::optional<std::string> hint, bool on,
                                 bool enabled, bool busy, generated::SettingsIntent turn_on,
                                 generated::SettingsIntent turn_off) {
  return {std::move(id), std::move(label), std::move(hint), on, enabled, busy, std::move(turn_on), std::move(turn_off)};
}

generated::SettingsControl action_control(AccountAction action, const ActionIds& ids, bool try_again_enabled) {
  using I = generated::SettingsIntent;
  switch (action) {
    case AccountAction::tryAgain:
      return control(std::string(ids.try_again), "Try again", secondary(), {I::accountTryAgain{}}, try_again_enabled);
    case AccountAction::signIn:
      return control(std::string(ids.sign_in), "Sign in", secondary(), {I::signIn{}});
    case AccountAction::manageAccount:
      break;
  }
  return control(std::string(ids.manage_account), "Manage account", secondary(), {I::manageAccount{}});
}

}  // namespace sections

namespace {

namespace copy = protocol::copy;
using namespace sections;
using engine::EngineMessage;
using engine::LocalePhase;
using generated::KeyRegistration;
using generated::SettingsIntent;
using generated::SettingsToggle;
using I = generated::SettingsIntent;
using wire_locale = protocol::generated::Locale;

using velunor::protocol::Cases;

// Seconds from the last check to the showing of the pane, never less than a
// minute; the subtraction is done without wrapping in either direction.
std::uint64_t seconds_since_check(std::optional<std::uint64_t> shown_at, std::int64_t last_checked) {
  constexpr std::uint64_t kFloor = 60;
  if (!shown_at) return kFloor;
  std::uint64_t difference = 0;
  if (last_checked >= 0) {
    const auto last = static_cast<std::uint64_t>(last_checked);
    if (*shown_at < last) return kFloor;
    difference = *shown_at - last;
  } else {
    const std::uint64_t magnitude = static_cast<std::uint64_t>(-(last_checked + 1)) + 1;
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - *shown_at;
    difference = magnitude > room ? std::numeric_limits<std::uint64_t>::max() : *shown_at + magnitude;
  }
  return std::max(difference / 1000, kFloor);
}

// The locale choice's recovery button.
std::optional<generated::SettingsControl> locale_action(const engine::LocaleEngine& engine, bool manage_link) {
  const ActionIds ids{"settings.general.locale.tryAgain", "settings.general.locale.signIn",
                      "settings.general.locale.manageAccount"};
  const auto make = [&](AccountAction action) {
    const bool settling = engine.phase == LocalePhase::loading || engine.phase == LocalePhase::writing;
    auto made = action_control(action, ids, !settling);
    if (action == AccountAction::tryAgain) made.intent = {I::localeTryAgain{}};
    return made;
  };
  if (engine.phase == LocalePhase::loaded && !engine.writable) return make(AccountAction::tryAgain);
  std::optional<service::ServiceStatus> status;
  if (engine.current_message) {
    if (const auto* s = std::get_if<EngineMessage::Status>(&engine.current_message->value)) status = s->status;
  } else if (engine.phase == LocalePhase::failed) {
    status = service::ServiceStatus(engine.detail);
  }
  if (!status) return std::nullopt;
  const auto action = account_action(*status, manage_link);
  if (!action) return std::nullopt;
  return make(*action);
}

std::optional<generated::SettingsChoice> locale_choice(const engine::LocaleEngine& engine) {
  generated::SettingsChoice choice{"settings.general.locale",
                                   "English locale",
                                   "Controls spelling and punctuation. More languages are planned after v1.",
                                   {},
                                   false,
                                   false,
                                   std::nullopt};
  std::optional<wire_locale> selected;
  switch (engine.phase) {
    case LocalePhase::unknown:
    case LocalePhase::failed:
      return std::nullopt;
    case LocalePhase::loading:
      choice.busy = true;
      choice.placeholder = "Choose…";
      return choice;
    case LocalePhase::loaded:
      selected = engine.locale;
      choice.enabled = engine.writable;
      break;
    case LocalePhase::writing:
      if (engine.detail <= wire_locale::americanEnglish)
        selected = wire_locale(static_cast<wire_locale::Case>(engine.detail));
      choice.busy = true;
      break;
  }
  choice.options = {
      {"English (UK)", {I::locale{wire_locale::britishEnglish}}, selected == wire_locale(wire_locale::britishEnglish)},
      {"English (US)",
       {I::locale{wire_locale::americanEnglish}},
       selected == wire_locale(wire_locale::americanEnglish)},
  };
  if (!selected) choice.placeholder = "Choose…";
  return choice;
}

generated::GeneralSettings general(const model::SettingsModel& model, const SettingsFacts& facts) {
  using generated::LoginStatus;
  generated::GeneralSettings section;
  const auto status = model.login_status;
  std::optional<std::string> login_hint;
  if (model.login_failed) {
    login_hint = "Velunor couldn't change this. Try again.";
  } else if (status == LoginStatus::needsApproval) {
    login_hint = "Allow Velunor in Login Items to open it when you log in.";
  } else if (status == LoginStatus::unavailable) {
    login_hint = "This copy of Velunor can't open at login.";
  }
  section.login = toggle("settings.general.login", "Open Velunor when I log in", std::move(login_hint),
                         status == LoginStatus::on || status == LoginStatus::needsApproval,
                         status.has_value() && status != LoginStatus::unavailable, false, {I::loginItem{true}},
                         {I::loginItem{false}});
  if (status == LoginStatus::needsApproval) {
    section.login_action =
        control("settings.general.openLoginItems", "Open Login Items", secondary(), {I::openLoginItems{}});
  }
  section.locale = locale_choice(model.locale_engine);
  section.locale_message = model.locale_engine.message(facts.phone);
  section.locale_action = locale_action(model.locale_engine, facts.links.manage_account.has_value());
  const auto& local = model.local_values;
  section.sounds = toggle("settings.general.sounds", "Play a sound when dictation starts and stops", std::nullopt,
                          local.sounds, true, false, {I::sounds{true}}, {I::sounds{false}});
  section.the_bar = "Dictation bar";
  section.position = {
      "settings.general.position",
      "Position",
      std::nullopt,
      {{"Bottom", {I::position{generated::BarEdge::bottom}}, local.bar_position == generated::BarEdge::bottom},
       {"Top", {I::position{generated::BarEdge::top}}, local.bar_position == generated::BarEdge::top}},
      true,
      false,
      std::nullopt};
  section.shows_words = toggle("settings.general.showsWords", "Show what I'm saying as I say it",
                               "Turn off if you'd rather no one read over your shoulder.", local.bar_shows_words, true,
                               false, {I::showsWords{true}}, {I::showsWords{false}});
  section.hides_when_idle =
      toggle("settings.general.hidesWhenIdle", "Hide the bar when I'm not dictating", std::nullopt,
             local.bar_hides_when_idle, true, false, {I::hidesWhenIdle{true}}, {I::hidesWhenIdle{false}});
  if (const auto& updater = model.updater_facts;
      updater && !std::holds_alternative<generated::UpdaterState::off>(updater->state.value)) {
    std::optional<std::string> since;
    if (const auto* idle = std::get_if<generated::UpdaterState::idle>(&updater->state.value);
        idle && idle->last_checked_epoch_ms) {
      since = facts.formatter.elapsed(seconds_since_check(updater->shown_at, *idle->last_checked_epoch_ms));
    }
    section.updates = toggle("settings.general.updates", "Install updates automatically",
                             update_hint(updater->state, facts.version, since), updater->automatic_installs, true,
                             false, {I::automaticUpdates{true}}, {I::automaticUpdates{false}});
  }
  return section;
}

std::optional<context::HoldKey> keyed(const KeyRegistration& status) {
  return std::visit(Cases{
                        [](const KeyRegistration::rejected& s) -> std::optional<context::HoldKey> { return s.key; },
                        [](const KeyRegistration::untrusted& s) -> std::optional<context::HoldKey> { return s.key; },
                        [](const KeyRegistration::failed& s) -> std::optional<context::HoldKey> { return s.key; },
                        [](const KeyRegistration::registered& s) -> std::optional<context::HoldKey> { return s.key; },
                        [](const auto&) -> std::optional<context::HoldKey> { return std::nullopt; },
                    },
                    status.value);
}

// A row's problem: its sentence, whether the key is refused and its button
// (none where it would open a settings app that can't be opened).
struct RowProblem {
  std::string notice;
  bool refuses = false;
  std::string title;
  SettingsIntent intent;
};

std::optional<RowProblem> problem(const KeyRegistration& status) {
  const bool opens_settings = copy::words().opens_settings;
  if (const auto* s = std::get_if<KeyRegistration::rejected>(&status.value)) {
    return RowProblem{recording::conflict_sentence(s->key, s->conflict),
                      true,
                      opens_settings ? "Open Keyboard Settings" : "",
                      {I::openKeyboardSettings{}}};
  }
  if (const auto* s = std::get_if<KeyRegistration::untrusted>(&status.value)) {
    return RowProblem{copy::completion_untrusted(context::name(s->key)),
                      false,
                      opens_settings ? copy::open_settings() : "",
                      {I::openAccessibility{}}};
  }
  if (const auto* s = std::get_if<KeyRegistration::failed>(&status.value)) {
    return RowProblem{copy::completion_failed(context::name(s->key)), false, "Try again", {I::retryRegistration{}}};
  }
  return std::nullopt;
}

// The section's notice: the recording refused, the settings that would not
// open, the registration's problem, a pause another window holds, a pause
// of velunor's or no key chosen; none otherwise.
std::optional<std::string> shortcuts_notice(const model::SettingsModel& model, bool paused, bool own_pause) {
  const auto& status = model.registration_reading.status;
  if (model.recording_refused) return recording::unrecorded_sentence();
  if (model.settings_open_failed) return copy::open_settings_failed();
  if (auto found = problem(status)) return std::move(found->notice);
  if (paused && !own_pause) return "Finish choosing a key in the setup window first.";
  if (std::holds_alternative<KeyRegistration::suspended>(status.value)) return "Velunor is paused";
  if (std::holds_alternative<KeyRegistration::noKey>(status.value)) return "No talk key is chosen.";
  return std::nullopt;
}

// The button beside the section's notice: the keyboard's settings for a
// refused key, the accessibility settings for an untrusted one, another try
// for a failed registration; none where nothing can be opened and the
// notice alone says what to do.
std::optional<generated::SettingsControl> shortcuts_notice_action(const model::SettingsModel& model) {
  const auto& status = model.registration_reading.status;
  if (model.recording_refused ||
      (!copy::words().opens_settings && !std::holds_alternative<KeyRegistration::failed>(status.value))) {
    // Nothing to open: the notice alone says what to do.
    return std::nullopt;
  }
  if (std::holds_alternative<KeyRegistration::rejected>(status.value)) {
    return control("settings.shortcuts.openKeyboardSettings", "Open Keyboard Settings", secondary(),
                   {I::openKeyboardSettings{}});
  }
  if (std::holds_alternative<KeyRegistration::untrusted>(status.value)) {
    return control("settings.shortcuts.openAccessibility", copy::open_settings(), secondary(),
                   {I::openAccessibility{}});
  }
  if (std::holds_alternative<KeyRegistration::failed>(status.value)) {
    return control("settings.shortcuts.retry", "Try again", secondary(), {I::retryRegistration{}});
  }
  return std::nullopt;
}

// One key's row: its caps, its buttons, and the problem of its own
// registration (or the overall one where that is about no other key), the
// problem's line kept for the announcement.
generated::ShortcutRow shortcut_row(const model::SettingsModel& model, std::size_t index, bool editable,
                                    std::vector<std::string>& announced) {
  const auto& reading = model.registration_reading;
  const auto& keys = model.local_values.hold_keys;
  const auto overall_key = keyed(reading.status);
  const auto key = keys[index];
  const std::string raw(context::stored_name(key));
  generated::ShortcutRow row{key, std::string(context::name(key)), context::caps(key), {}, {}, {}, false, {}};
  row.change = index == 0
                   ? control("settings.shortcuts.change", "Change", secondary(), {I::change{}}, editable)
                   : control("settings.shortcuts.change." + raw, "Change", secondary(), {I::changeKey{key}}, editable);
  row.remove = control("settings.shortcuts.remove." + raw, "Remove", secondary(), {I::removeShortcut{key}},
                       editable && keys.size() >= 2);
  const auto own = std::find_if(reading.registrations.begin(), reading.registrations.end(),
                                [&](const generated::HeldRegistration& held) { return held.key == key; });
  std::optional<KeyRegistration> row_status;
  if (own != reading.registrations.end()) {
    row_status = own->status;
  } else if (!(overall_key && *overall_key != key)) {
    row_status = reading.status;
  }
  if (row_status) {
    if (auto found = problem(*row_status)) {
      row.notice = found->notice;
      row.notice_refuses = found->refuses;
      if (!found->title.empty())
        row.action = control("settings.shortcuts.notice." + raw, found->title, secondary(), found->intent);
      announced.push_back(row.name + ": " + found->notice);
    }
  }
  return row;
}

// The rows' problems said together, one after another.
std::string joined_lines(const std::vector<std::string>& announced) {
  std::string joined;
  for (const auto& line : announced) {
    if (!joined.empty()) joined += ". ";
    joined += line;
  }
  return joined;
}

// The row of the key that replaces what is selected: the talk key's caps
// after the modifier it is held with.
generated::ReplacementRow replacement_row(context::HoldKey key) {
  using K = context::HoldKey;
  const bool shift = key == K::optionSpace || key == K::rightOption || key == K::controlSpace || key == K::leftOption;
  generated::ReplacementRow row;
  row.label = "Replace what's selected";
  row.hint = "Hold and dictate the exact replacement wording; broad rewrite instructions are not enabled.";
  row.caps.emplace_back(shift ? copy::words().shift : copy::words().option);
  for (auto& cap : context::caps(key)) row.caps.push_back(std::move(cap));
  return row;
}

// The replacement's row as its registration stands: registered, or refused
// for a conflict with the button that opens the keyboard's settings; none
// otherwise.
std::optional<generated::ReplacementRow> replacement(const model::SettingsModel& model) {
  using R = generated::ReplacementShortcut;
  const auto& value = model.registration_reading.replacement.value;
  if (const auto* s = std::get_if<R::registered>(&value)) return replacement_row(s->key);
  if (const auto* r = std::get_if<R::rejected>(&value)) {
    auto row = replacement_row(r->key);
    row.notice = recording::conflict_sentence(r->key, r->conflict);
    row.notice_action = control("settings.shortcuts.replacement.openKeyboardSettings", "Open Keyboard Settings",
                                secondary(), {I::openKeyboardSettings{}});
    return row;
  }
  return std::nullopt;
}

generated::ShortcutSettings shortcuts(const model::SettingsModel& model) {
  generated::ShortcutSettings section;
  const auto& status = model.registration_reading.status;
  const auto& keys = model.local_values.hold_keys;
  const bool own_pause = model.recording || model.awaiting_registration;
  const bool paused = std::holds_alternative<KeyRegistration::paused>(status.value);
  const bool editable = !model.recording && !(paused && !own_pause);
  const bool keyed_problem = std::holds_alternative<KeyRegistration::rejected>(status.value) ||
                             std::holds_alternative<KeyRegistration::untrusted>(status.value) ||
                             std::holds_alternative<KeyRegistration::failed>(status.value);

  const std::optional<std::string> notice = shortcuts_notice(model, paused, own_pause);
  const bool section_level = !keyed_problem || keys.empty() || model.settings_open_failed || model.recording_refused;

  section.hold_to_talk = "Hold to talk";
  section.hold_to_talk_hint = "Records while the key is down. The one to use for most things.";
  section.stop_and_throw_away = "Stop and throw it away";
  section.esc = "esc";
  if (section_level) section.notice = notice;
  section.notice_action = shortcuts_notice_action(model);
  section.notice_refuses = std::holds_alternative<KeyRegistration::rejected>(status.value) &&
                           !model.settings_open_failed && !model.recording_refused;
  section.add = control("settings.shortcuts.add", "Add shortcut", secondary(), {I::add{}}, editable);
  section.recording = model.recording;
  if (!context::talk_keys_heard()) {
    // Where the desktop lets no key be heard, no key is listed, none is
    // promised and nothing offers to listen again: the section says why
    // and what to do (adding a key says the same).
    section.notice =
        model.settings_open_failed ? copy::open_settings_failed() : std::string(copy::words().no_global_keys);
    section.notice_action.reset();
    section.notice_refuses = false;
    section.announcement = section.notice;
    return section;
  }

  std::vector<std::string> announced;
  for (std::size_t index = 0; index < keys.size(); ++index) {
    section.rows.push_back(shortcut_row(model, index, editable, announced));
  }
  if (section_level && notice) {
    section.announcement = notice;
  } else if (!announced.empty()) {
    section.announcement = joined_lines(announced);
  }
  section.replace_selected = replacement(model);
  return section;
}

generated::MoveWindowState move_window(const model::SettingsModel& model) {
  using generated::MoveWindowIntent;
  generated::MoveWindowState window;
  window.offered = model.needs_move && model.updater_facts &&
                   !std::holds_alternative<generated::UpdaterState::off>(model.updater_facts->state.value);
  window.heading = copy::updates_move_heading("Velunor");
  if (model.move_state == model::MoveState::failed) {
    window.sentence = "Drag the app to Applications and open it from there to get updates.";
    window.controls.push_back({"move.close", "Close", quiet(), MoveWindowIntent::notNow, true, false});
    return window;
  }
  const bool moving = model.move_state == model::MoveState::moving;
  window.sentence = copy::updates_move_body("Velunor");
  window.controls.push_back({"move.notNow", "Not now", quiet(), MoveWindowIntent::notNow, !moving, false});
  window.controls.push_back({"move.move", "Move to Applications", primary(), MoveWindowIntent::move, !moving, moving});
  return window;
}

generated::PhoneSettings phone(const generated::GeneralSettings& general, bool on_phone) {
  generated::PhoneSettings section;
  section.heading = "Settings";
  section.keyboard = copy::settings_phone_keyboard();
  if (on_phone) {
    section.keyboard_row =
        control("settings.phone.keyboard", copy::settings_phone_keyboard_row(), quiet(), {I::openKeyboardSettings{}});
  }
  section.dictation = copy::settings_phone_dictation();
  section.writing_style = "Writing style";
  section.shows_words = general.shows_words;
  section.sounds = general.sounds;
  return section;
}

// Every intent an enabled element of the record carries.
std::vector<const SettingsIntent*> shown_intents(const generated::SettingsState& state) {
  std::vector<const SettingsIntent*> found;
  const auto add_toggle = [&](const SettingsToggle& t) {
    if (!t.enabled) return;
    found.push_back(&t.turn_on);
    found.push_back(&t.turn_off);
  };
  const auto add_optional_toggle = [&](const std::optional<SettingsToggle>& t) {
    if (t) add_toggle(*t);
  };
  const auto add_choice = [&](const generated::SettingsChoice& c) {
    if (!c.enabled) return;
    for (const auto& option : c.options) found.push_back(&option.intent);
  };
  const auto add_optional_choice = [&](const std::optional<generated::SettingsChoice>& c) {
    if (c) add_choice(*c);
  };
  const auto add_control = [&](const generated::SettingsControl& c) {
    if (c.enabled) found.push_back(&c.intent);
  };
  const auto add_optional_control = [&](const std::optional<generated::SettingsControl>& c) {
    if (c) add_control(*c);
  };

  const auto& g = state.general;
  add_toggle(g.login);
  add_optional_control(g.login_action);
  add_optional_choice(g.locale);
  add_optional_control(g.locale_action);
  add_toggle(g.sounds);
  add_choice(g.position);
  add_toggle(g.shows_words);
  add_toggle(g.hides_when_idle);
  add_optional_toggle(g.updates);

  const auto& p = state.profession;
  add_choice(p.profession);
  add_optional_toggle(p.word_list);
  add_control(p.own_words);
  add_optional_control(p.notice_action);

  const auto& s = state.shortcuts;
  add_control(s.add);
  for (const auto& row : s.rows) {
    add_control(row.change);
    add_control(row.remove);
    add_optional_control(row.action);
  }
  add_optional_control(s.notice_action);
  if (s.replace_selected) add_optional_control(s.replace_selected->notice_action);

  add_toggle(state.microphone.switch_back);

  const auto& w = state.writing_style;
  add_optional_choice(w.default_tone);
  for (const auto& t : w.toggles) add_toggle(t);
  add_optional_choice(w.swearing);
  add_optional_control(w.notice_action);

  const auto& a = state.apps;
  for (const auto& row : a.rows) {
    add_choice(row.style);
    add_toggle(row.context);
    if (row.style.enabled) found.push_back(&row.remove);
  }
  add_optional_control(a.choose_app);
  add_optional_control(a.notice_action);
  add_optional_control(a.compatibility);

  const auto& v = state.privacy;
  add_optional_toggle(v.context);
  add_toggle(v.clipboard);
  add_toggle(v.prefer_clipboard);
  add_optional_toggle(v.reliability);
  add_optional_control(v.notice_action);
  add_optional_control(v.notice_link);

  add_optional_control(state.phone.keyboard_row);
  return found;
}

}  // namespace

std::optional<AccountAction> account_action(service::ServiceStatus status, bool manage_link) {
  using S = service::ServiceStatus;
  switch (status.value()) {
    case S::unreachable:
    case S::failed:
    case S::deviceKeyLocked:
      return AccountAction::tryAgain;
    case S::signInRequired:
      return AccountAction::signIn;
    case S::accountDeletionPending:
      if (manage_link) return AccountAction::manageAccount;
      return std::nullopt;
    case S::updateRequired:
    case S::unsupportedBuild:
    case S::deviceKeyUnavailable:
    default:
      return std::nullopt;
  }
}

generated::SettingsState of(const model::SettingsModel& model, const SettingsFacts& facts) {
  generated::SettingsState state;
  state.general = general(model, facts);
  state.profession = sections::profession(model, facts);
  state.shortcuts = shortcuts(model);
  state.microphone = {
      toggle("settings.microphone.switchBack", "Switch back to the built-in mic when the chosen one disconnects",
             std::nullopt, model.local_values.microphone_fallback, true, false, {I::switchBack{true}},
             {I::switchBack{false}}),
      model.metering()};
  state.writing_style = sections::writing_style(model, facts);
  state.apps = sections::apps(model, facts);
  state.privacy = sections::privacy(model, facts);

  const auto current = model.update_window();
  std::optional<std::string> announcement;
  if (model.previous_window && current.open && current.manual) {
    auto sentence = manual_sentence(current.state, facts.version);
    if (sentence != manual_sentence(model.previous_window->state, facts.version)) announcement = std::move(sentence);
  }
  state.update = window_state(current, model.needs_move, std::move(announcement), facts.version);
  state.move_window = move_window(model);
  state.phone = phone(state.general, facts.phone);
  state.selection = model.selected_pane;
  return state;
}

bool offers(const generated::SettingsState& state, const SettingsIntent& intent) {
  const bool always = std::visit(Cases{
                                     [](const I::select&) { return true; },
                                     [](const I::shown&) { return true; },
                                     [](const I::showing&) { return true; },
                                     [](const I::left&) { return true; },
                                     [](const I::windowKey&) { return true; },
                                     [](const I::applicationActive&) { return true; },
                                     [](const I::listening&) { return true; },
                                     [](const I::registrationChanged&) { return true; },
                                     [](const I::accountShown&) { return true; },
                                     [](const I::updateWindowOpened&) { return true; },
                                     [](const I::updateWindowClosed&) { return true; },
                                     [](const I::updateRequired&) { return true; },
                                     [](const I::moveWindowOpened&) { return true; },
                                     [](const auto&) { return false; },
                                 },
                                 intent.value);
  if (always) return true;
  if (std::holds_alternative<I::lookForUpdate>(intent.value) ||
      std::holds_alternative<I::installUpdate>(intent.value)) {
    return state.update.state.has_value();
  }
  if (std::holds_alternative<I::moveToApplications>(intent.value)) {
    return std::ranges::any_of(state.move_window.controls, [](const generated::MoveWindowControl& c) {
      return c.intent == generated::MoveWindowIntent::move && c.enabled;
    });
  }
  const auto shown = shown_intents(state);
  return std::ranges::any_of(shown, [&](const SettingsIntent* candidate) { return *candidate == intent; });
}

}  // namespace velunor::features::settings::state

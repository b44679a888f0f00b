#include "sections.hpp"

#include <array>
#include <utility>
#include <vector>

#include "velunor/features/context/ordered.hpp"
#include "velunor/protocol/copy/catalogue.hpp"
#include "velunor/protocol/generated/preference_intents.hpp"
#include "velunor/protocol/views/application.hpp"

namespace velunor::features::settings::state::sections {

namespace {

namespace wire = protocol::generated;
namespace application = protocol::views::application;
namespace copy = protocol::copy;
using engine::EngineMessage;
using engine::EngineState;
using I = generated::SettingsIntent;

constexpr std::string_view kChoose = "Choose…";

// The account engine as the sections read it.
struct Account {
  explicit Account(const model::SettingsModel& model) : engine(model.account_engine), reading(model.current_reading()) {
    if (const auto* saving = std::get_if<EngineState::Saving>(&engine.state.value)) pending = &saving->pending;
  }

  bool loading() const { return std::holds_alternative<EngineState::Loading>(engine.state.value); }
  bool loaded() const { return std::holds_alternative<EngineState::Loaded>(engine.state.value); }
  bool writable_loaded() const { return loaded() && engine.writable; }
  bool editable() const { return writable_loaded() && engine.intents && !engine.unreachable; }

  const client::preferences::PreferencesPatch* patch() const {
    return pending ? std::get_if<client::preferences::PreferencesPatch>(pending) : nullptr;
  }
  const wire::PlatformPreferenceIntent::Value* intent() const {
    if (pending == nullptr) return nullptr;
    const auto* request = std::get_if<wire::PlatformPreferenceIntentRequest>(pending);
    return request ? &request->command().value() : nullptr;
  }
  // The pending writing-style option, by its position in the option list.
  const wire::PlatformPreferenceIntentSetWritingStyleOptionPayload::Value* option() const {
    const auto* value = intent();
    if (value == nullptr) return nullptr;
    const auto* option = std::get_if<wire::PlatformPreferenceIntentSetWritingStyleOptionPayload>(value);
    return option ? &option->value() : nullptr;
  }

  const engine::AccountEngine& engine;
  const wire::Preferences* reading;
  const engine::AccountRequest* pending = nullptr;
};

std::optional<generated::SettingsControl> rule_p(const Account& account, const SettingsFacts& facts,
                                                 const ActionIds& ids) {
  const auto& engine = account.engine;
  if (account.reading != nullptr && !engine.writable) return action_control(AccountAction::tryAgain, ids, !engine.busy);
  std::optional<service::ServiceStatus> status;
  if (engine.current_message) {
    if (const auto* s = std::get_if<EngineMessage::Status>(&engine.current_message->value)) status = s->status;
  } else if (const auto* failed = std::get_if<EngineState::Failed>(&engine.state.value)) {
    status = failed->status;
  }
  if (!status) return std::nullopt;
  const auto action = account_action(*status, facts.links.manage_account.has_value());
  if (!action) return std::nullopt;
  return action_control(*action, ids, !engine.busy);
}

std::optional<generated::SettingsControl> rule_w(const Account& account, const SettingsFacts& facts,
                                                 const ActionIds& ids) {
  const auto& engine = account.engine;
  if (account.reading != nullptr && engine.unreachable) {
    return action_control(AccountAction::tryAgain, ids, !engine.busy);
  }
  if (auto found = rule_p(account, facts, ids)) return found;
  if (account.reading != nullptr && !engine.intents) return action_control(AccountAction::tryAgain, ids, !engine.busy);
  return std::nullopt;
}

struct SwitchCopy {
  generated::WritingSwitch which;
  std::string_view key;
  std::string_view label;
  std::optional<std::string_view> hint;
};

constexpr std::array<SwitchCopy, 6> kSwitches = {{
    {generated::WritingSwitch::removeDisfluencies, "removeDisfluencies", "Take out ums, false starts and repeats",
     std::nullopt},
    {generated::WritingSwitch::addPunctuation, "addPunctuation", "Add punctuation and capitals", std::nullopt},
    {generated::WritingSwitch::applySpokenCorrections, "applySpokenCorrections", "Fix what I correct mid-sentence",
     "\"Tuesday — no, Wednesday\" becomes Wednesday."},
    {generated::WritingSwitch::tidyGrammar, "tidyGrammar", "Polish wording",
     "On rephrases and restructures prose. Off keeps your wording with light cleanup."},
    {generated::WritingSwitch::numbersAsDigits, "numbersAsDigits", "Write numbers as digits",
     "\"twenty past four\" becomes 4:20."},
    {generated::WritingSwitch::allowEmoji, "allowEmoji", "Use emoji if I say one", std::nullopt},
}};

// Why the choices that rephrase are not offered by a service without tone
// presets.
constexpr std::string_view kNoRephrasing =
    "Your service doesn't rephrase, so Polish wording and the Professional, Friendly and Concise tones aren't "
    "available: your wording is kept as you say it.";

bool switch_value(const wire::WritingStyle& style, std::size_t index) {
  const std::array<bool, 6> values = {style.remove_disfluencies(),      style.add_punctuation(),
                                      style.apply_spoken_corrections(), style.tidy_grammar(),
                                      style.numbers_as_digits(),        style.allow_emoji()};
  return values[index];
}

// The value a pending writing-style option sets, whichever switch it is.
bool option_value(const wire::PlatformPreferenceIntentSetWritingStyleOptionPayload::Value& option) {
  return std::visit(
      [](const auto& payload) {
        if constexpr (std::is_same_v<std::decay_t<decltype(payload.value())>, bool>) {
          return payload.value();
        } else {
          return false;
        }
      },
      option);
}

constexpr std::size_t kProfanityOption = 6;

struct Tone {
  wire::SelectableWritingTone tone;
  wire::AppStyle style;
  std::string_view title;
};

constexpr std::array<Tone, 6> kTones = {{
    {wire::SelectableWritingTone::formal, wire::AppStyle::formal, "Professional"},
    {wire::SelectableWritingTone::friendly, wire::AppStyle::friendly, "Friendly"},
    {wire::SelectableWritingTone::casual, wire::AppStyle::casual, "Casual"},
    {wire::SelectableWritingTone::concise, wire::AppStyle::concise, "Concise"},
    {wire::SelectableWritingTone::matchPage, wire::AppStyle::matchPage, "Match destination"},
    {wire::SelectableWritingTone::preserveCode, wire::AppStyle::preserveCode, "Keep code words"},
}};

std::string style_title(wire::AppStyle style) {
  if (style == wire::AppStyle::off) return "Always off";
  for (const auto& tone : kTones) {
    if (tone.style == style) return std::string(tone.title);
  }
  return {};
}

std::string key_of(const wire::PlatformApplication& app) { return application::key(app, false); }
std::string key_of(const wire::Application& app) { return application::key(app, false); }

// The pending application setting, set or removal, and its application's key.
struct PendingApp {
  std::string key;
  const wire::PlatformSetAppOverrideIntent* set = nullptr;
};

std::optional<PendingApp> pending_app(const Account& account) {
  const auto* value = account.intent();
  if (value == nullptr) return std::nullopt;
  if (const auto* set = std::get_if<wire::PlatformSetAppOverrideIntent>(value)) {
    return PendingApp{key_of(set->application()), set};
  }
  if (const auto* removal = std::get_if<wire::PlatformRemoveAppOverrideIntent>(value)) {
    return PendingApp{key_of(removal->application()), nullptr};
  }
  return std::nullopt;
}

}  // namespace

generated::ProfessionSettings profession(const model::SettingsModel& model, const SettingsFacts& facts) {
  const Account account(model);
  const auto* patch = account.patch();
  std::optional<wire::Profession> shown;
  if (patch != nullptr && patch->profession) {
    shown = patch->profession;
  } else if (account.reading != nullptr) {
    shown = account.reading->profession();
  }
  generated::ProfessionSettings section;
  section.profession = {"settings.profession.choice",
                        "I write",
                        std::nullopt,
                        {},
                        account.writable_loaded(),
                        (patch != nullptr && patch->profession) || account.loading(),
                        std::nullopt};
  const std::array<std::pair<wire::Profession, std::string_view>, 4> professions = {{
      {wire::Profession::vet, "Vet notes and letters"},
      {wire::Profession::medicalWriter, "Medical writing"},
      {wire::Profession::socialWorker, "Social work"},
      {wire::Profession::other, "Something else"},
  }};
  for (const auto& [value, title] : professions) {
    section.profession.options.push_back({std::string(title), {I::profession{value}}, shown == value});
  }
  if (!shown) section.profession.placeholder = std::string(kChoose);

  std::optional<std::string> word_hint;
  if (shown == wire::Profession::vet) word_hint = "Helps Velunor hear drug names, breeds and doses.";
  if (shown == wire::Profession::medicalWriter) word_hint = "Helps Velunor hear drug names and trial terms.";
  if (shown == wire::Profession::socialWorker) word_hint = "Helps Velunor hear case-note terms.";
  if (word_hint) {
    const bool word_pending = patch != nullptr && patch->profession_word_list.has_value();
    bool on = false;
    if (word_pending) {
      on = *patch->profession_word_list;
    } else if (account.reading != nullptr) {
      on = account.reading->profession_word_list().value_or(true);
    }
    section.word_list =
        toggle("settings.profession.wordList", "Profession word list", std::move(word_hint), on,
               account.writable_loaded(), word_pending, {I::professionWordList{true}}, {I::professionWordList{false}});
  }
  section.own_words = control("settings.profession.ownWords", "Edit your own words", quiet(), {I::openDictionary{}});
  section.message = account.engine.message(facts.phone);
  section.notice_action =
      rule_p(account, facts,
             {"settings.profession.tryAgain", "settings.profession.signIn", "settings.profession.manageAccount"});
  return section;
}

generated::WritingStyleSettings writing_style(const model::SettingsModel& model, const SettingsFacts& facts) {
  const Account account(model);
  generated::WritingStyleSettings section;
  section.loading = account.loading();
  section.message = account.engine.intent_message(facts.phone);
  section.notice_action =
      rule_w(account, facts,
             {"settings.writingStyle.tryAgain", "settings.writingStyle.signIn", "settings.writingStyle.manageAccount"});
  const auto* reading = account.reading;
  if (reading == nullptr) return section;
  const bool editable = account.editable();
  const auto* option = account.option();

  for (std::size_t index = 0; index < kSwitches.size(); ++index) {
    const auto& entry = kSwitches[index];
    const bool pending = option != nullptr && option->index() == index;
    const bool on = pending ? option_value(*option) : switch_value(reading->writing_style(), index);
    // A service that offers no tone presets rephrases nothing: polishing
    // the wording is shown off and closed, saying why; what is stored stays
    // as it is.
    if (entry.which == generated::WritingSwitch::tidyGrammar && !account.engine.tones) {
      section.toggles.push_back(toggle("settings.writingStyle." + std::string(entry.key), std::string(entry.label),
                                       std::string(kNoRephrasing), false, false, false, {I::writing{entry.which, true}},
                                       {I::writing{entry.which, false}}));
      continue;
    }
    section.toggles.push_back(toggle("settings.writingStyle." + std::string(entry.key), std::string(entry.label),
                                     entry.hint ? std::optional<std::string>(*entry.hint) : std::nullopt, on, editable,
                                     pending, {I::writing{entry.which, true}}, {I::writing{entry.which, false}}));
  }

  if (account.engine.tones) {
    const auto* value = account.intent();
    const auto* requested = value ? std::get_if<wire::PlatformSetDefaultStyleIntent>(value) : nullptr;
    std::optional<wire::SelectableWritingTone> shown;
    if (requested != nullptr) {
      shown = requested->style();
    } else {
      for (const auto& tone : kTones) {
        if (tone.style == reading->default_style()) shown = tone.tone;
      }
    }
    generated::SettingsChoice choice{"settings.writingStyle.defaultTone",
                                     "Default tone",
                                     std::nullopt,
                                     {},
                                     editable,
                                     requested != nullptr,
                                     std::nullopt};
    if (!facts.phone) choice.hint = "Used unless an app has its own style. Polish wording controls rephrasing.";
    for (const auto& tone : kTones) {
      choice.options.push_back({std::string(tone.title), {I::defaultTone{tone.tone}}, shown == tone.tone});
    }
    if (!shown) choice.placeholder = std::string(kChoose);
    section.default_tone = std::move(choice);
  }

  const bool profanity_pending = option != nullptr && option->index() == kProfanityOption;
  const wire::ProfanityHandling handling =
      profanity_pending
          ? std::get<wire::PlatformPreferenceIntentSetWritingStyleOptionPayloadProfanityPayload>(*option).value()
          : reading->writing_style().profanity();
  section.swearing = generated::SettingsChoice{
      "settings.writingStyle.profanity",
      "Swearing",
      std::nullopt,
      {{"Leave it", {I::profanity{wire::ProfanityHandling::leave}}, handling == wire::ProfanityHandling::leave},
       {"Soften it", {I::profanity{wire::ProfanityHandling::soften}}, handling == wire::ProfanityHandling::soften}},
      editable,
      profanity_pending,
      std::nullopt};

  for (const auto& app : reading->apps()) {
    section.app_tones.push_back(
        {application::key(app.application(), true), style_title(app.style()), app.style() == wire::AppStyle::off});
  }
  return section;
}

generated::AppsSettings apps(const model::SettingsModel& model, const SettingsFacts& facts) {
  const Account account(model);
  generated::AppsSettings section;
  section.loading = account.loading();
  section.add_app = "Add an app Velunor should never run in";
  section.add_app_hint = "Banking, password managers, anything you'd rather it didn't see.";
  section.message = account.engine.intent_message(facts.phone);
  section.notice_action =
      rule_w(account, facts, {"settings.apps.tryAgain", "settings.apps.signIn", "settings.apps.manageAccount"});
  if (facts.links.compatibility) {
    section.compatibility =
        control("settings.apps.compatibility", "Which apps work, and how well", quiet(), {I::compatibility{}});
  }
  const auto* reading = account.reading;
  if (reading == nullptr) return section;
  const bool editable = account.editable();
  const auto pending = pending_app(account);
  const auto& preferences = reading->apps();

  std::vector<std::string> names;
  for (const auto& app : preferences) {
    const auto bundle = application::bundle_id(app.application());
    const auto named = bundle ? model.app_names.find(*bundle) : model.app_names.end();
    names.push_back(named != model.app_names.end() ? named->second : application::display_identity(app.application()));
  }
  const auto order = context::ordered(facts.formatter, names, ports::Collation::caseInsensitiveNumeric);

  std::vector<std::pair<wire::AppStyle, std::string_view>> styles;
  if (account.engine.tones) {
    for (const auto& tone : kTones) styles.emplace_back(tone.style, tone.title);
  } else {
    // Without tone presets the service rephrases nothing, so no tone that
    // rephrases is offered (the writing style pane says why).
    styles = {{wire::AppStyle::casual, "Casual"},
              {wire::AppStyle::preserveCode, "Keep code words"},
              {wire::AppStyle::matchPage, "Match destination"}};
  }
  styles.emplace_back(wire::AppStyle::off, "Always off");

  for (std::size_t position = 0; position < order.size(); ++position) {
    const auto& app = preferences[order[position]];
    const auto& name = names[order[position]];
    const std::string row_key = account.engine.platform_identities ? application::key(app.application(), false)
                                                                   : application::row_identifier(app.application());
    const bool concerned = pending && pending->key == key_of(app.application());
    wire::AppStyle style = app.style();
    bool context = app.context_enabled();
    if (concerned && pending->set != nullptr) {
      if (pending->set->style()) style = *pending->set->style();
      if (pending->set->context_enabled()) context = *pending->set->context_enabled();
    }
    const bool off = style == wire::AppStyle::off;
    const std::string prefix = "settings.apps." + std::to_string(position);

    generated::AppSettingsRow row;
    row.id = row_key;
    row.name = name;
    if (off) row.status = "Velunor stays off";
    row.style = {prefix + ".style", name, std::nullopt, {}, editable, false, std::nullopt};
    bool any_selected = false;
    for (const auto& [value, title] : styles) {
      row.style.options.push_back({std::string(title), {I::appStyle{row_key, value}}, value == style});
      any_selected = any_selected || value == style;
    }
    if (!any_selected) row.style.placeholder = std::string(kChoose);
    row.remove = {I::removeApp{row_key}};
    row.remove_title = "Remove";
    row.context = toggle(prefix + ".context", copy::account_settings_per_app_context_label(name), std::nullopt, context,
                         editable && !off, false, {I::appContext{row_key, true}}, {I::appContext{row_key, false}});
    row.off = off;
    row.busy = concerned;
    section.rows.push_back(std::move(row));
  }
  if (!reading->context_enabled() && !preferences.empty()) {
    section.context_off_line = "Nearby text is off in Privacy, so no app sends it.";
  }
  section.choose_app = control("settings.apps.choose", "Choose app", secondary(), {I::chooseApp{}},
                               editable && !model.choosing_app, model.choosing_app || pending.has_value());
  return section;
}

generated::PrivacySettings privacy(const model::SettingsModel& model, const SettingsFacts& facts) {
  const Account account(model);
  const auto& local = model.local_values;
  generated::PrivacySettings section;
  section.voice_heading = "Your voice is processed without being stored";
  section.fact_where = protocol::copy::privacy_audio_where();
  section.fact_kept = protocol::copy::privacy_audio_kept();
  section.fact_notes = protocol::copy::privacy_kept_readers();
  section.loading = account.loading();
  if (account.reading != nullptr) {
    const auto* patch = account.patch();
    const bool pending = patch != nullptr && patch->context_enabled.has_value();
    section.context = toggle(
        "settings.privacy.context", "Use nearby text for punctuation and formatting",
        "At most 1,000 characters either side of the cursor, and the text you select to replace; never the window or "
        "document title.",
        pending ? *patch->context_enabled : account.reading->context_enabled(), account.writable_loaded(), pending,
        {I::context{true}}, {I::context{false}});
  }
  // Where the desktop lends no clipboard or paste keystroke, both choices
  // are shown off and closed, saying why; what is stored stays as it is.
  const bool pastes = copy::pastes();
  section.clipboard =
      toggle("settings.privacy.clipboard", "Use the clipboard to insert text",
             pastes ? "Velunor restores your clipboard after pasting. Clipboard managers may keep "
                      "your text."
                    : copy::no_paste_here(),
             pastes && local.clipboard_consent, pastes, false, {I::clipboard{true}}, {I::clipboard{false}});
  section.prefer_clipboard =
      toggle("settings.privacy.preferClipboard", "Prefer paste in text fields",
             "Use paste automatically in editable fields. Turn off to prefer direct insertion where supported.",
             pastes && local.prefer_clipboard, pastes && local.clipboard_consent, false, {I::preferClipboard{true}},
             {I::preferClipboard{false}});
  if (model.reliability_port) {
    section.reliability =
        toggle("settings.privacy.reliability", "Send reliability diagnostics",
               "Whether each dictation went in, as codes and timings. Never what you said, typed or "
               "copied.",
               local.reliability_diagnostics, true, false, {I::reliability{true}}, {I::reliability{false}});
  }
  section.message = account.engine.message(facts.phone);
  section.notice_action = rule_p(
      account, facts, {"settings.privacy.tryAgain", "settings.privacy.signIn", "settings.privacy.manageAccount"});
  if (facts.links.privacy_notice) {
    section.notice_link =
        control("settings.privacy.notice.link", "How we handle your data", quiet(), {I::privacyNotice{}});
  }
  return section;
}

}  // namespace velunor::features::settings::state::sections

#include "velunor/ffi/testing/screens/visible/settings.hpp"

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "velunor/ffi/testing/screens/visible/line_forms.hpp"

namespace velunor::ffi::testing::screens::visible {

namespace {

namespace settings_records = features::generated;
using settings_records::ChoiceOption;
using settings_records::KeyRecordingState;
using settings_records::SettingsChoice;
using settings_records::SettingsControl;
using settings_records::SettingsPane;
using settings_records::SettingsState;
using settings_records::SettingsToggle;

// Examples of the setup window's own recording sheet, where the sheet hides
// everything else.
constexpr std::string_view set_your_own = "setup-set-your-own";

std::string state_mark(bool on) { return on ? "(on)" : "(off)"; }
std::string disabled_mark(bool enabled) { return enabled ? "" : " disabled"; }
std::string spinner_mark(bool busy) { return busy ? " spinner" : ""; }

// Every option's title in order, the selected ones in angle brackets.
std::string options(const std::vector<ChoiceOption>& choices) {
  std::string out;
  for (std::size_t at = 0; at < choices.size(); ++at) {
    if (at > 0) out += ' ';
    out += choices[at].selected ? "<" + choices[at].title + ">" : choices[at].title;
  }
  return out;
}

// The settings panes' own toggle never shows that it is busy.
std::string toggle_row(const SettingsToggle& toggle) {
  return "row " + toggle.label + hint_part(toggle.hint) + " | " + state_mark(toggle.on) + disabled_mark(toggle.enabled);
}
std::string busy_toggle_row(const SettingsToggle& toggle) { return toggle_row(toggle) + spinner_mark(toggle.busy); }
std::string choice_row(const SettingsChoice& choice) {
  return "row " + choice.label + hint_part(choice.hint) + " | " + options(choice.options) + spinner_mark(choice.busy);
}
// Profession and swearing: no hint, but marked when not enabled.
std::string bare_choice_row(const SettingsChoice& choice) {
  return "row " + choice.label + " | " + options(choice.options) + disabled_mark(choice.enabled) +
         spinner_mark(choice.busy);
}

void notice_lines(Texts& lines, const std::optional<std::string>& message,
                  const std::optional<SettingsControl>& action) {
  if (message) lines.push_back("notice " + *message);
  if (action) lines.push_back(busy_control_line(*action));
}

// A notice that refuses reads as a chip.
std::string notice_word(bool refuses) { return refuses ? "chip " : "notice "; }

Texts sheet_lines(const KeyRecordingState& sheet) {
  Texts lines{"sheet " + sheet.heading, "sheet " + sheet.body, "sheet " + sheet.supported_keys,
              "sheet " + sheet.function_key_hint};
  if (sheet.hint) lines.push_back("sheet hint " + *sheet.hint);
  if (!sheet.caps.empty()) lines.push_back("sheet caps " + joined(sheet.caps, " + "));
  if (sheet.chip)
    lines.push_back("sheet chip " + std::string(sheet.chip->refused ? "refused" : "ok") + " " + sheet.chip->text);
  for (const auto& control : sheet.controls) lines.push_back("sheet " + control_line(control.title, control.id, true));
  return lines;
}

std::string_view pane_title(SettingsPane pane) {
  switch (pane) {
    case SettingsPane::general:
      return "General";
    case SettingsPane::profession:
      return "Profession";
    case SettingsPane::shortcuts:
      return "Shortcuts";
    case SettingsPane::microphone:
      return "Microphone";
    case SettingsPane::writingStyle:
      return "Writing style";
    case SettingsPane::apps:
      return "Apps";
    case SettingsPane::privacy:
      return "Privacy";
  }
  return {};
}

// A list longer than this shows its first entries and how many rows it has.
constexpr std::size_t shown_app_rows = 6;

void apps_lines(Texts& lines, const settings_records::AppsSettings& apps) {
  Texts body;
  if (apps.loading) body.push_back("spinner");
  for (const auto& row : apps.rows) {
    std::string style_title;
    for (const auto& option : row.style.options) {
      if (option.selected) {
        style_title = option.title;
        break;
      }
    }
    body.push_back("row " + row.name + hint_part(row.status) + " | " + (row.off ? "chip" : "menu") + " <" +
                   style_title + ">" + disabled_mark(row.style.enabled) + spinner_mark(row.busy) + " " +
                   state_mark(row.context.on) + disabled_mark(row.context.enabled) + " [" + row.context.label + "]");
  }
  if (apps.rows.size() > shown_app_rows) {
    body.resize(shown_app_rows);
    body.push_back("\u2026 " + std::to_string(apps.rows.size()) + " rows");
  }
  lines.insert(lines.end(), body.begin(), body.end());
  if (apps.context_off_line) lines.push_back("line " + *apps.context_off_line);
  if (apps.choose_app) {
    lines.push_back("row " + apps.add_app + std::string(dash) + apps.add_app_hint + " | " +
                    busy_control_line(*apps.choose_app));
  }
  notice_lines(lines, apps.message, apps.notice_action);
}

void shortcuts_lines(Texts& lines, const settings_records::ShortcutSettings& shortcuts) {
  for (std::size_t at = 0; at < shortcuts.rows.size(); ++at) {
    const auto& row = shortcuts.rows[at];
    // Every row carries the section's label; the first also its hint.
    const std::string hint = at == 0 ? std::string(dash) + shortcuts.hold_to_talk_hint : std::string();
    lines.push_back("row " + shortcuts.hold_to_talk + hint + " | " + joined(row.caps, " + ") + " " +
                    control_line(row.change) + " " + control_line(row.remove));
    if (row.notice) lines.push_back(notice_word(row.notice_refuses) + *row.notice);
    if (row.action) lines.push_back(control_line(*row.action));
  }
  lines.push_back(control_line(shortcuts.add));
  lines.push_back("row " + shortcuts.stop_and_throw_away + " | " + shortcuts.esc);
  if (shortcuts.notice) {
    lines.push_back(notice_word(shortcuts.notice_refuses) + *shortcuts.notice);
    if (shortcuts.notice_action) lines.push_back(control_line(*shortcuts.notice_action));
  }
}

Texts pane_lines(const SettingsState& state) {
  Texts lines{"# " + std::string(pane_title(state.selection))};
  switch (state.selection) {
    case SettingsPane::general: {
      const auto& general = state.general;
      lines.push_back(toggle_row(general.login));
      if (general.login_action) lines.push_back(control_line(*general.login_action));
      if (general.locale) lines.push_back(choice_row(*general.locale));
      lines.push_back(toggle_row(general.sounds));
      if (general.locale_message) lines.push_back("notice " + *general.locale_message);
      if (general.locale_action) lines.push_back(control_line(*general.locale_action));
      lines.push_back("## " + general.the_bar);
      lines.push_back(choice_row(general.position));
      lines.push_back(toggle_row(general.shows_words));
      lines.push_back(toggle_row(general.hides_when_idle));
      break;
    }
    case SettingsPane::profession: {
      const auto& profession = state.profession;
      lines.push_back(bare_choice_row(profession.profession));
      if (profession.word_list) lines.push_back(busy_toggle_row(*profession.word_list));
      lines.push_back(busy_control_line(profession.own_words));
      notice_lines(lines, profession.message, profession.notice_action);
      break;
    }
    case SettingsPane::shortcuts:
      shortcuts_lines(lines, state.shortcuts);
      break;
    case SettingsPane::microphone:
      lines.push_back(toggle_row(state.microphone.switch_back));
      break;
    case SettingsPane::writingStyle: {
      const auto& style = state.writing_style;
      if (style.loading) lines.push_back("spinner");
      for (const auto& toggle : style.toggles) lines.push_back(busy_toggle_row(toggle));
      if (style.swearing) lines.push_back(bare_choice_row(*style.swearing));
      notice_lines(lines, style.message, style.notice_action);
      break;
    }
    case SettingsPane::apps:
      apps_lines(lines, state.apps);
      break;
    case SettingsPane::privacy: {
      const auto& privacy = state.privacy;
      lines.push_back("block " + privacy.voice_heading + std::string(dash) + privacy.fact_where + " / " +
                      privacy.fact_kept + " / " + privacy.fact_notes);
      if (privacy.loading) lines.push_back("spinner");
      if (privacy.context) lines.push_back(busy_toggle_row(*privacy.context));
      lines.push_back(busy_toggle_row(privacy.clipboard));
      lines.push_back(busy_toggle_row(privacy.prefer_clipboard));
      notice_lines(lines, privacy.message, privacy.notice_action);
      break;
    }
  }
  return lines;
}

void toggle_strings(Texts& strings, const SettingsToggle& toggle) {
  strings.push_back(toggle.label);
  push_present(strings, toggle.hint);
}

// The choice's label and hint, then every option's title or only the
// selected ones'.
void choice_strings(Texts& strings, const SettingsChoice& choice, bool all) {
  strings.push_back(choice.label);
  push_present(strings, choice.hint);
  for (const auto& option : choice.options) {
    if (all || option.selected) strings.push_back(option.title);
  }
}

void control_strings(Texts& strings, const std::optional<SettingsControl>& control) {
  if (control) strings.push_back(control->title);
}

// A notice's message and, only with it, its control.
void notice_strings(Texts& strings, const std::optional<std::string>& message,
                    const std::optional<SettingsControl>& action) {
  if (!message) return;
  strings.push_back(*message);
  control_strings(strings, action);
}

Texts pane_strings(const SettingsState& state) {
  Texts strings;
  switch (state.selection) {
    case SettingsPane::general: {
      const auto& general = state.general;
      toggle_strings(strings, general.login);
      control_strings(strings, general.login_action);
      if (general.locale) choice_strings(strings, *general.locale, false);
      toggle_strings(strings, general.sounds);
      notice_strings(strings, general.locale_message, general.locale_action);
      strings.push_back(general.the_bar);
      choice_strings(strings, general.position, true);
      toggle_strings(strings, general.shows_words);
      toggle_strings(strings, general.hides_when_idle);
      if (general.updates) toggle_strings(strings, *general.updates);
      break;
    }
    case SettingsPane::profession: {
      const auto& profession = state.profession;
      choice_strings(strings, profession.profession, false);
      if (profession.word_list) toggle_strings(strings, *profession.word_list);
      strings.push_back(profession.own_words.title);
      notice_strings(strings, profession.message, profession.notice_action);
      break;
    }
    case SettingsPane::shortcuts: {
      const auto& shortcuts = state.shortcuts;
      for (std::size_t at = 0; at < shortcuts.rows.size(); ++at) {
        const auto& row = shortcuts.rows[at];
        strings.push_back(shortcuts.hold_to_talk);
        if (at == 0) strings.push_back(shortcuts.hold_to_talk_hint);
        strings.insert(strings.end(), row.caps.begin(), row.caps.end());
        strings.push_back(row.change.title);
        strings.push_back(row.name);
        strings.push_back(row.remove.title);
        strings.push_back(row.name);
        notice_strings(strings, row.notice, row.action);
      }
      strings.push_back(shortcuts.add.title);
      if (const auto& replace = shortcuts.replace_selected) {
        strings.push_back(replace->label);
        strings.push_back(replace->hint);
        strings.insert(strings.end(), replace->caps.begin(), replace->caps.end());
        notice_strings(strings, replace->notice, replace->notice_action);
      }
      strings.push_back(shortcuts.stop_and_throw_away);
      strings.push_back(shortcuts.esc);
      notice_strings(strings, shortcuts.notice, shortcuts.notice_action);
      break;
    }
    case SettingsPane::microphone:
      toggle_strings(strings, state.microphone.switch_back);
      break;
    case SettingsPane::writingStyle: {
      const auto& style = state.writing_style;
      // Until its switches and the swearing choice are there, the pane
      // shows none of its rows.
      if (!style.toggles.empty() && style.swearing) {
        if (style.default_tone) choice_strings(strings, *style.default_tone, false);
        for (const auto& toggle : style.toggles) toggle_strings(strings, toggle);
        choice_strings(strings, *style.swearing, true);
      }
      notice_strings(strings, style.message, style.notice_action);
      break;
    }
    case SettingsPane::apps: {
      const auto& apps = state.apps;
      for (const auto& row : apps.rows) {
        strings.push_back(row.name);
        push_present(strings, row.status);
        strings.push_back(row.style.label);
        for (const auto& option : row.style.options) {
          if (option.selected) strings.push_back(option.title);
        }
        strings.push_back(row.context.label);
      }
      push_present(strings, apps.context_off_line);
      if (apps.choose_app) {
        strings.push_back(apps.add_app);
        strings.push_back(apps.add_app_hint);
        strings.push_back(apps.choose_app->title);
      }
      notice_strings(strings, apps.message, apps.notice_action);
      control_strings(strings, apps.compatibility);
      break;
    }
    case SettingsPane::privacy: {
      const auto& privacy = state.privacy;
      strings.insert(strings.end(), {privacy.voice_heading, privacy.fact_where, privacy.fact_kept, privacy.fact_notes});
      if (privacy.context) toggle_strings(strings, *privacy.context);
      toggle_strings(strings, privacy.clipboard);
      toggle_strings(strings, privacy.prefer_clipboard);
      if (privacy.reliability) toggle_strings(strings, *privacy.reliability);
      notice_strings(strings, privacy.message, privacy.notice_action);
      control_strings(strings, privacy.notice_link);
      break;
    }
  }
  remove_empty(strings);
  return strings;
}

// A small window of the settings screen: its heading, its sentences and its
// controls. Its empty texts stay.
template <typename Control>
ScreenVisibleEntry window_entry(std::string id, const std::string& heading, std::span<const std::string> sentences,
                                const std::vector<Control>& controls) {
  ScreenVisibleEntry entry;
  entry.id = std::move(id);
  entry.snapshot_lines.push_back("# " + heading);
  entry.strings.push_back(heading);
  for (const auto& sentence : sentences) {
    entry.snapshot_lines.push_back("body " + sentence);
    entry.strings.push_back(sentence);
  }
  for (const auto& control : controls) {
    entry.snapshot_lines.push_back(control_line(control));
    entry.strings.push_back(control.title);
  }
  entry.headings.push_back(heading);
  return entry;
}

}  // namespace

ScreenVisibleEntry settings(std::string id, const SettingsState& state, const std::optional<KeyRecordingState>& sheet) {
  Texts lines = pane_lines(state);
  const bool sheet_shown = state.selection == SettingsPane::general || state.selection == SettingsPane::shortcuts ||
                           state.selection == SettingsPane::microphone;
  if (sheet && sheet_shown) {
    const Texts over = sheet_lines(*sheet);
    lines.insert(lines.end(), over.begin(), over.end());
  }
  ScreenVisibleEntry entry;
  entry.snapshot_lines = split_lines(lines);
  entry.shell_owned.push_back("SettingsPane.title (shell heading, cycle f)");

  if (sheet) {
    if (id == set_your_own) entry.snapshot_lines = split_lines(sheet_lines(*sheet));
    entry.strings = {sheet->heading, sheet->body, sheet->supported_keys, sheet->function_key_hint};
    push_present(entry.strings, sheet->hint);
    entry.strings.insert(entry.strings.end(), sheet->caps.begin(), sheet->caps.end());
    if (sheet->chip) entry.strings.push_back(sheet->chip->text);
    for (const auto& control : sheet->controls) entry.strings.push_back(control.title);
    entry.headings.push_back(sheet->heading);
    if (id == set_your_own) entry.shell_owned.push_back("ShortcutView under recording overlay (cycle e)");
    entry.id = std::move(id);
    return entry;
  }
  const std::string_view name = id;
  if (name.starts_with("move-")) {
    const auto& window = state.move_window;
    const std::string sentence[] = {window.sentence};
    return window_entry(std::move(id), window.heading, sentence, window.controls);
  }
  if (name.starts_with("manual-") || name.starts_with("update-window-")) {
    const auto& window = state.update;
    return window_entry(std::move(id), window.heading, window.sentences, window.controls);
  }
  entry.strings = pane_strings(state);
  entry.id = std::move(id);
  return entry;
}

}  // namespace velunor::ffi::testing::screens::visible

#include "velunor/features/navigation/signals.hpp"

#include <optional>
#include <type_traits>
#include <variant>

namespace velunor::features::navigation {

namespace {

using generated::AccountIntent;
using generated::DictionaryIntent;
using generated::HomeIntent;
using generated::MainPane;
using generated::PaneEvent;
using generated::PaneLayout;
using generated::PaneSignal;
using generated::SettingsIntent;
using generated::SnippetsIntent;
using generated::TemplatesIntent;
using Signals = std::vector<PaneSignal>;

PaneSignal home_shown() { return {PaneSignal::home{HomeIntent::shown}}; }
PaneSignal account_shown() { return {PaneSignal::account{AccountIntent::shown}}; }
PaneSignal account_selected() { return {PaneSignal::account{AccountIntent::selected}}; }
PaneSignal dictionary(DictionaryIntent intent) { return {PaneSignal::dictionary{std::move(intent)}}; }
PaneSignal snippets(SnippetsIntent intent) { return {PaneSignal::snippets{std::move(intent)}}; }
PaneSignal templates(TemplatesIntent intent) { return {PaneSignal::templates{std::move(intent)}}; }
PaneSignal settings(SettingsIntent intent) { return {PaneSignal::settings{std::move(intent)}}; }

PaneSignal dictionary_appeared() { return dictionary({DictionaryIntent::appeared{}}); }
PaneSignal dictionary_counted() { return dictionary({DictionaryIntent::counted{}}); }
PaneSignal snippets_appeared() { return snippets({SnippetsIntent::appeared{}}); }
PaneSignal snippets_counted() { return snippets({SnippetsIntent::counted{}}); }
PaneSignal templates_appeared() { return templates({TemplatesIntent::appeared{}}); }
PaneSignal settings_showing(bool on) { return settings({SettingsIntent::showing{on}}); }
PaneSignal settings_window_key(bool on) { return settings({SettingsIntent::windowKey{on}}); }
PaneSignal settings_left() { return settings({SettingsIntent::left{}}); }
PaneSignal settings_shown() { return settings({SettingsIntent::shown{}}); }

bool is_settings(const std::optional<MainPane>& pane) { return pane == MainPane::settings; }

// The pane's own signal when it comes into view beside the sidebar.
PaneSignal appearance(MainPane pane) {
  switch (pane) {
    case MainPane::home:
      return home_shown();
    case MainPane::dictionary:
      return dictionary_appeared();
    case MainPane::snippets:
      return snippets_appeared();
    case MainPane::templates:
      return templates_appeared();
    case MainPane::account:
      return account_selected();
    case MainPane::settings:
      break;
  }
  return settings_shown();
}

// The lists that count their entries while the window is key, less the one
// the shown pane already refreshes.
void counted_except(std::optional<MainPane> shown, bool snippets_offered, Signals& out) {
  if (shown != MainPane::dictionary) out.push_back(dictionary_counted());
  if (snippets_offered && shown != MainPane::snippets) out.push_back(snippets_counted());
}

void sidebar_key(const std::optional<MainPane>& pane, bool snippets_offered, Signals& out) {
  out.push_back(account_shown());
  out.push_back(settings_window_key(true));
  if (!pane) {
    counted_except(std::nullopt, snippets_offered, out);
    return;
  }
  switch (*pane) {
    case MainPane::home:
      out.push_back(home_shown());
      break;
    case MainPane::dictionary:
      out.push_back(dictionary_appeared());
      break;
    case MainPane::snippets:
      // A pane the account may not use shows nothing to refresh.
      if (!snippets_offered) return;
      out.push_back(snippets_appeared());
      break;
    case MainPane::templates:
      out.push_back(templates_appeared());
      break;
    case MainPane::account:
      break;
    case MainPane::settings:
      out.push_back(settings_shown());
      break;
  }
  counted_except(pane, snippets_offered, out);
}

void sidebar_selected(const std::optional<MainPane>& from, const std::optional<MainPane>& to, Signals& out) {
  if (is_settings(from) != is_settings(to)) out.push_back(settings_showing(is_settings(to)));
  if (is_settings(from) && !is_settings(to)) out.push_back(settings_left());
  if (to) out.push_back(appearance(*to));
}

}  // namespace

void tab_shown(MainPane pane, generated::SettingsPane settings_pane, bool snippets_offered, Signals& out) {
  switch (pane) {
    case MainPane::home:
      out.push_back(home_shown());
      out.push_back(dictionary_counted());
      if (snippets_offered) out.push_back(snippets_counted());
      return;
    case MainPane::dictionary:
      out.push_back(dictionary_appeared());
      return;
    case MainPane::snippets:
      out.push_back(snippets_appeared());
      return;
    case MainPane::templates:
      out.push_back(templates_appeared());
      return;
    case MainPane::account:
      out.push_back(account_shown());
      return;
    case MainPane::settings:
      out.push_back(settings_showing(true));
      out.push_back(settings({SettingsIntent::select{settings_pane}}));
      out.push_back(settings_shown());
      out.push_back(account_shown());
      return;
  }
}

Signals signals(const PaneEvent& event, const PaneLayout& layout, bool snippets_offered) {
  const auto* tabs = std::get_if<PaneLayout::tabs>(&layout.value);
  Signals out;
  std::visit(
      [&](const auto& held) {
        using E = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<E, PaneEvent::opened>) {
          out.push_back(settings_showing(is_settings(held.pane)));
        } else if constexpr (std::is_same_v<E, PaneEvent::resigned>) {
          out.push_back(settings_left());
          out.push_back(settings_window_key(false));
        } else if constexpr (std::is_same_v<E, PaneEvent::closed>) {
          out.push_back(settings_left());
          out.push_back(settings_window_key(false));
          out.push_back(dictionary({DictionaryIntent::windowClosed{}}));
          out.push_back(snippets({SnippetsIntent::windowClosed{}}));
          out.push_back(templates({TemplatesIntent::windowClosed{}}));
        } else if constexpr (std::is_same_v<E, PaneEvent::phase>) {
          const bool listening = std::holds_alternative<session::DictationPhase::Listening>(held.phase_value.value);
          out.push_back(settings({SettingsIntent::listening{listening}}));
        } else if constexpr (std::is_same_v<E, PaneEvent::selected>) {
          if (tabs) {
            if (is_settings(held.from)) out.push_back(settings_showing(false));
            if (held.to) tab_shown(*held.to, tabs->settings, snippets_offered, out);
          } else {
            sidebar_selected(held.from, held.to, out);
          }
        } else {
          static_assert(std::is_same_v<E, PaneEvent::key>);
          if (tabs) {
            if (held.pane) tab_shown(*held.pane, tabs->settings, snippets_offered, out);
          } else {
            sidebar_key(held.pane, snippets_offered, out);
          }
        }
      },
      event.value);
  return out;
}

}  // namespace velunor::features::navigation

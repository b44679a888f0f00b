#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "velunor/features/navigation/signals.hpp"

namespace velunor::features::navigation_signals_tests {
namespace {

using namespace features::generated;
using navigation::signals;
using session::DictationPhase;
using Signals = std::vector<PaneSignal>;
using Pane = std::optional<MainPane>;

const PaneSignal home_shown{PaneSignal::home{HomeIntent::shown}};
const PaneSignal account_shown{PaneSignal::account{AccountIntent::shown}};
const PaneSignal account_selected{PaneSignal::account{AccountIntent::selected}};
const PaneSignal dictionary_appeared{PaneSignal::dictionary{{DictionaryIntent::appeared{}}}};
const PaneSignal dictionary_counted{PaneSignal::dictionary{{DictionaryIntent::counted{}}}};
const PaneSignal dictionary_closed{PaneSignal::dictionary{{DictionaryIntent::windowClosed{}}}};
const PaneSignal snippets_appeared{PaneSignal::snippets{{SnippetsIntent::appeared{}}}};
const PaneSignal snippets_counted{PaneSignal::snippets{{SnippetsIntent::counted{}}}};
const PaneSignal snippets_closed{PaneSignal::snippets{{SnippetsIntent::windowClosed{}}}};
const PaneSignal templates_appeared{PaneSignal::templates{{TemplatesIntent::appeared{}}}};
const PaneSignal templates_closed{PaneSignal::templates{{TemplatesIntent::windowClosed{}}}};
const PaneSignal settings_shown{PaneSignal::settings{{SettingsIntent::shown{}}}};
const PaneSignal settings_left{PaneSignal::settings{{SettingsIntent::left{}}}};
PaneSignal settings_showing(bool on) { return {PaneSignal::settings{{SettingsIntent::showing{on}}}}; }
PaneSignal settings_window_key(bool on) { return {PaneSignal::settings{{SettingsIntent::windowKey{on}}}}; }
PaneSignal settings_listening(bool on) { return {PaneSignal::settings{{SettingsIntent::listening{on}}}}; }
PaneSignal settings_select(SettingsPane pane) { return {PaneSignal::settings{{SettingsIntent::select{pane}}}}; }

const PaneLayout sidebar{PaneLayout::sidebar{}};
const PaneLayout tabs{PaneLayout::tabs{SettingsPane::writingStyle}};

PaneEvent opened(Pane pane) { return {PaneEvent::opened{pane}}; }
PaneEvent selected(Pane from, Pane to) { return {PaneEvent::selected{from, to}}; }
PaneEvent key(Pane pane) { return {PaneEvent::key{pane}}; }
PaneEvent phase(DictationPhase::Value value) { return {PaneEvent::phase{DictationPhase{std::move(value)}}}; }

struct Row {
  std::string name;
  PaneEvent event;
  PaneLayout layout;
  bool offered;
  Signals expected;
};

void check(const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Signals got = signals(row.event, row.layout, row.offered);
    ASSERT_EQ(got.size(), row.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], row.expected[i]) << "signal " << i;
  }
}

TEST(PaneSignals, WindowEventsMeanTheSameInEitherLayout) {
  const session::DictationAttemptId attempt{7};
  struct Event {
    std::string name;
    PaneEvent event;
    Signals expected;
  };
  const Event events[] = {
      {"opened on settings", opened(MainPane::settings), {settings_showing(true)}},
      {"opened on home", opened(MainPane::home), {settings_showing(false)}},
      {"opened on nothing", opened(std::nullopt), {settings_showing(false)}},
      {"resigned", {PaneEvent::resigned{}}, {settings_left, settings_window_key(false)}},
      {"closed",
       {PaneEvent::closed{}},
       {settings_left, settings_window_key(false), dictionary_closed, snippets_closed, templates_closed}},
      {"listening", phase(DictationPhase::Listening{attempt, std::nullopt}), {settings_listening(true)}},
      {"idle", phase(DictationPhase::Idle{true}), {settings_listening(false)}},
      {"writing", phase(DictationPhase::Writing{attempt, std::nullopt}), {settings_listening(false)}},
      {"executing", phase(DictationPhase::Executing{attempt}), {settings_listening(false)}},
  };
  std::vector<Row> rows;
  for (const auto& e : events) {
    for (const auto& layout : {sidebar, tabs}) {
      for (const bool offered : {true, false}) rows.push_back({e.name, e.event, layout, offered, e.expected});
    }
  }
  check(rows);
}

TEST(PaneSignals, SelectingBesideTheSidebar) {
  check({
      {"into settings", selected(std::nullopt, MainPane::settings), sidebar, true,
       {settings_showing(true), settings_shown}},
      {"out of settings to nothing", selected(MainPane::settings, std::nullopt), sidebar, true,
       {settings_showing(false), settings_left}},
      {"settings to settings", selected(MainPane::settings, MainPane::settings), sidebar, true, {settings_shown}},
      {"settings to account", selected(MainPane::settings, MainPane::account), sidebar, false,
       {settings_showing(false), settings_left, account_selected}},
      {"home to dictionary", selected(MainPane::home, MainPane::dictionary), sidebar, true, {dictionary_appeared}},
      {"to home", selected(MainPane::templates, MainPane::home), sidebar, false, {home_shown}},
      {"to snippets", selected(std::nullopt, MainPane::snippets), sidebar, true, {snippets_appeared}},
      {"to templates", selected(MainPane::snippets, MainPane::templates), sidebar, true, {templates_appeared}},
      {"to nothing", selected(MainPane::home, std::nullopt), sidebar, true, {}},
  });
}

TEST(PaneSignals, SelectingATab) {
  const SettingsPane chosen = SettingsPane::writingStyle;
  check({
      {"home counts both lists when snippets are offered", selected(MainPane::dictionary, MainPane::home), tabs, true,
       {home_shown, dictionary_counted, snippets_counted}},
      {"home counts the dictionary alone otherwise", selected(MainPane::dictionary, MainPane::home), tabs, false,
       {home_shown, dictionary_counted}},
      {"leaving settings for the dictionary", selected(MainPane::settings, MainPane::dictionary), tabs, true,
       {settings_showing(false), dictionary_appeared}},
      {"settings selects the layout's settings pane", selected(MainPane::home, MainPane::settings), tabs, true,
       {settings_showing(true), settings_select(chosen), settings_shown, account_shown}},
      {"snippets", selected(MainPane::home, MainPane::snippets), tabs, true, {snippets_appeared}},
      {"templates", selected(std::nullopt, MainPane::templates), tabs, false, {templates_appeared}},
      {"account", selected(MainPane::home, MainPane::account), tabs, false, {account_shown}},
      {"leaving settings for nothing", selected(MainPane::settings, std::nullopt), tabs, true,
       {settings_showing(false)}},
  });
}

TEST(PaneSignals, TheWindowBecomingKeyInTheTabLayout) {
  check({
      {"home", key(MainPane::home), tabs, true, {home_shown, dictionary_counted, snippets_counted}},
      {"home without snippets", key(MainPane::home), tabs, false, {home_shown, dictionary_counted}},
      {"dictionary", key(MainPane::dictionary), tabs, true, {dictionary_appeared}},
      {"snippets", key(MainPane::snippets), tabs, true, {snippets_appeared}},
      {"templates", key(MainPane::templates), tabs, false, {templates_appeared}},
      {"account", key(MainPane::account), tabs, true, {account_shown}},
      {"settings", key(MainPane::settings), PaneLayout{PaneLayout::tabs{SettingsPane::privacy}}, false,
       {settings_showing(true), settings_select(SettingsPane::privacy), settings_shown, account_shown}},
      {"nothing", key(std::nullopt), tabs, true, {}},
  });
}

TEST(PaneSignals, TheWindowBecomingKeyBesideTheSidebar) {
  const PaneSignal a = account_shown;
  const PaneSignal k = settings_window_key(true);
  check({
      {"nothing, snippets offered", key(std::nullopt), sidebar, true, {a, k, dictionary_counted, snippets_counted}},
      {"nothing", key(std::nullopt), sidebar, false, {a, k, dictionary_counted}},
      {"home, snippets offered", key(MainPane::home), sidebar, true,
       {a, k, home_shown, dictionary_counted, snippets_counted}},
      {"home", key(MainPane::home), sidebar, false, {a, k, home_shown, dictionary_counted}},
      {"dictionary, snippets offered", key(MainPane::dictionary), sidebar, true,
       {a, k, dictionary_appeared, snippets_counted}},
      {"dictionary", key(MainPane::dictionary), sidebar, false, {a, k, dictionary_appeared}},
      {"snippets offered", key(MainPane::snippets), sidebar, true, {a, k, snippets_appeared, dictionary_counted}},
      {"snippets not offered", key(MainPane::snippets), sidebar, false, {a, k}},
      {"templates, snippets offered", key(MainPane::templates), sidebar, true,
       {a, k, templates_appeared, dictionary_counted, snippets_counted}},
      {"templates", key(MainPane::templates), sidebar, false, {a, k, templates_appeared, dictionary_counted}},
      {"account, snippets offered", key(MainPane::account), sidebar, true, {a, k, dictionary_counted, snippets_counted}},
      {"account", key(MainPane::account), sidebar, false, {a, k, dictionary_counted}},
      {"settings, snippets offered", key(MainPane::settings), sidebar, true,
       {a, k, settings_shown, dictionary_counted, snippets_counted}},
      {"settings", key(MainPane::settings), sidebar, false, {a, k, settings_shown, dictionary_counted}},
  });
}

}  // namespace
}  // namespace velunor::features::navigation_signals_tests

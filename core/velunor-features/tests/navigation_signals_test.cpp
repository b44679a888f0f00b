#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "velunor/features/navigation/signals.hpp"

namespace velunor::features::navigation_signals_tests {
namespace {

using namespace features::generated;
using navigation::signals;
using session::DictationPhase;
using Pane = std::optional<MainPane>;

std::string flag(bool on) { return on ? "(true)" : "(false)"; }

// A signal as the tables spell it: "pane.intent", with its value in
// parentheses. Cases the signals never use read as "other".
std::string said(const PaneSignal& signal) {
  return std::visit(
      [](const auto& held) -> std::string {
        using S = std::decay_t<decltype(held)>;
        const auto& intent = held.intent;
        if constexpr (std::is_same_v<S, PaneSignal::home>) {
          return intent == HomeIntent::shown ? "home.shown" : "home.other";
        } else if constexpr (std::is_same_v<S, PaneSignal::account>) {
          return intent == AccountIntent::shown      ? "account.shown"
                 : intent == AccountIntent::selected ? "account.selected"
                                                     : "account.other";
        } else if constexpr (std::is_same_v<S, PaneSignal::settings>) {
          const auto& v = intent.value;
          if (const auto* i = std::get_if<SettingsIntent::showing>(&v)) return "settings.showing" + flag(i->on);
          if (const auto* i = std::get_if<SettingsIntent::windowKey>(&v)) return "settings.windowKey" + flag(i->on);
          if (const auto* i = std::get_if<SettingsIntent::listening>(&v)) return "settings.listening" + flag(i->on);
          if (const auto* i = std::get_if<SettingsIntent::select>(&v)) {
            return "settings.select(" + std::to_string(static_cast<int>(i->pane)) + ")";
          }
          if (std::holds_alternative<SettingsIntent::left>(v)) return "settings.left";
          if (std::holds_alternative<SettingsIntent::shown>(v)) return "settings.shown";
          return "settings.other";
        } else {
          constexpr std::string_view pane = std::is_same_v<S, PaneSignal::dictionary> ? "dictionary"
                                            : std::is_same_v<S, PaneSignal::snippets> ? "snippets"
                                                                                      : "templates";
          using I = std::decay_t<decltype(intent)>;
          const auto& v = intent.value;
          std::string name = "other";
          if (std::holds_alternative<typename I::appeared>(v)) name = "appeared";
          if (std::holds_alternative<typename I::windowClosed>(v)) name = "windowClosed";
          if constexpr (!std::is_same_v<S, PaneSignal::templates>) {
            if (std::holds_alternative<typename I::counted>(v)) name = "counted";
          }
          return std::string(pane) + "." + name;
        }
      },
      signal.value);
}

std::string said(const std::vector<PaneSignal>& list) {
  std::string out;
  for (const auto& signal : list) out += (out.empty() ? "" : " ") + said(signal);
  return out;
}

enum class Kind { opened, selected, key };

// One event and what it must mean: "from" and "to" for a selection, the
// pane alone otherwise. The tab layout's settings pane is writing style,
// case 5 of the settings panes.
struct Row {
  std::string_view name;
  Kind kind;
  Pane first;
  Pane second;
  bool tabs;
  bool offered;
  std::string_view expected;
};

void check(std::initializer_list<Row> rows) {
  for (const auto& row : rows) {
    const PaneEvent event = row.kind == Kind::opened ? PaneEvent{PaneEvent::opened{row.first}}
                            : row.kind == Kind::key  ? PaneEvent{PaneEvent::key{row.first}}
                                                     : PaneEvent{PaneEvent::selected{row.first, row.second}};
    const PaneLayout layout =
        row.tabs ? PaneLayout{PaneLayout::tabs{SettingsPane::writingStyle}} : PaneLayout{PaneLayout::sidebar{}};
    EXPECT_EQ(said(signals(event, layout, row.offered)), row.expected) << row.name;
  }
}

constexpr Pane none = std::nullopt;
constexpr MainPane home = MainPane::home;
constexpr MainPane dictionary = MainPane::dictionary;
constexpr MainPane snippets = MainPane::snippets;
constexpr MainPane templates = MainPane::templates;
constexpr MainPane account = MainPane::account;
constexpr MainPane settings = MainPane::settings;

TEST(PaneSignals, WindowEventsMeanTheSameInEitherLayout) {
  const session::DictationAttemptId attempt{7};
  const struct {
    std::string_view name;
    PaneEvent event;
    std::string_view expected;
  } events[] = {
      {"resigned", {PaneEvent::resigned{}}, "settings.left settings.windowKey(false)"},
      {"closed",
       {PaneEvent::closed{}},
       "settings.left settings.windowKey(false) dictionary.windowClosed snippets.windowClosed templates.windowClosed"},
      {"listening", {PaneEvent::phase{{DictationPhase::Listening{attempt, std::nullopt}}}}, "settings.listening(true)"},
      {"idle", {PaneEvent::phase{{DictationPhase::Idle{true}}}}, "settings.listening(false)"},
      {"writing", {PaneEvent::phase{{DictationPhase::Writing{attempt, std::nullopt}}}}, "settings.listening(false)"},
  };
  for (const auto& e : events) {
    for (const bool tabs : {false, true}) {
      const PaneLayout layout =
          tabs ? PaneLayout{PaneLayout::tabs{SettingsPane::general}} : PaneLayout{PaneLayout::sidebar{}};
      for (const bool offered : {true, false}) EXPECT_EQ(said(signals(e.event, layout, offered)), e.expected) << e.name;
    }
  }
  for (const bool tabs : {false, true}) {
    check({{"opened on settings", Kind::opened, settings, none, tabs, true, "settings.showing(true)"},
           {"opened on home", Kind::opened, home, none, tabs, false, "settings.showing(false)"},
           {"opened on nothing", Kind::opened, none, none, tabs, true, "settings.showing(false)"}});
  }
}

TEST(PaneSignals, SelectingBesideTheSidebar) {
  check({
      {"into settings", Kind::selected, none, settings, false, true, "settings.showing(true) settings.shown"},
      {"out of settings to nothing", Kind::selected, settings, none, false, true,
       "settings.showing(false) settings.left"},
      {"settings to settings", Kind::selected, settings, settings, false, true, "settings.shown"},
      {"settings to account", Kind::selected, settings, account, false, false,
       "settings.showing(false) settings.left account.selected"},
      {"home to dictionary", Kind::selected, home, dictionary, false, true, "dictionary.appeared"},
      {"to home", Kind::selected, templates, home, false, false, "home.shown"},
      {"to snippets", Kind::selected, none, snippets, false, true, "snippets.appeared"},
      {"to templates", Kind::selected, snippets, templates, false, true, "templates.appeared"},
      {"to nothing", Kind::selected, home, none, false, true, ""},
  });
}

TEST(PaneSignals, SelectingATab) {
  check({
      {"home with snippets", Kind::selected, dictionary, home, true, true,
       "home.shown dictionary.counted snippets.counted"},
      {"home without snippets", Kind::selected, dictionary, home, true, false, "home.shown dictionary.counted"},
      {"leaving settings", Kind::selected, settings, dictionary, true, true,
       "settings.showing(false) dictionary.appeared"},
      {"settings", Kind::selected, home, settings, true, true,
       "settings.showing(true) settings.select(5) settings.shown account.shown"},
      {"snippets", Kind::selected, home, snippets, true, true, "snippets.appeared"},
      {"templates", Kind::selected, none, templates, true, false, "templates.appeared"},
      {"account", Kind::selected, home, account, true, false, "account.shown"},
      {"leaving settings for nothing", Kind::selected, settings, none, true, true, "settings.showing(false)"},
  });
}

TEST(PaneSignals, TheWindowBecomingKeyInTheTabLayout) {
  check({
      {"home", Kind::key, home, none, true, true, "home.shown dictionary.counted snippets.counted"},
      {"home without snippets", Kind::key, home, none, true, false, "home.shown dictionary.counted"},
      {"dictionary", Kind::key, dictionary, none, true, true, "dictionary.appeared"},
      {"snippets", Kind::key, snippets, none, true, true, "snippets.appeared"},
      {"templates", Kind::key, templates, none, true, false, "templates.appeared"},
      {"account", Kind::key, account, none, true, true, "account.shown"},
      {"settings", Kind::key, settings, none, true, false,
       "settings.showing(true) settings.select(5) settings.shown account.shown"},
      {"nothing", Kind::key, none, none, true, true, ""},
  });
}

TEST(PaneSignals, TheWindowBecomingKeyBesideTheSidebar) {
  check({
      {"nothing, snippets offered", Kind::key, none, none, false, true,
       "account.shown settings.windowKey(true) dictionary.counted snippets.counted"},
      {"nothing", Kind::key, none, none, false, false, "account.shown settings.windowKey(true) dictionary.counted"},
      {"home, snippets offered", Kind::key, home, none, false, true,
       "account.shown settings.windowKey(true) home.shown dictionary.counted snippets.counted"},
      {"home", Kind::key, home, none, false, false,
       "account.shown settings.windowKey(true) home.shown dictionary.counted"},
      {"dictionary, snippets offered", Kind::key, dictionary, none, false, true,
       "account.shown settings.windowKey(true) dictionary.appeared snippets.counted"},
      {"dictionary", Kind::key, dictionary, none, false, false,
       "account.shown settings.windowKey(true) dictionary.appeared"},
      {"snippets offered", Kind::key, snippets, none, false, true,
       "account.shown settings.windowKey(true) snippets.appeared dictionary.counted"},
      {"snippets not offered", Kind::key, snippets, none, false, false, "account.shown settings.windowKey(true)"},
      {"templates, snippets offered", Kind::key, templates, none, false, true,
       "account.shown settings.windowKey(true) templates.appeared dictionary.counted snippets.counted"},
      {"templates", Kind::key, templates, none, false, false,
       "account.shown settings.windowKey(true) templates.appeared dictionary.counted"},
      {"account, snippets offered", Kind::key, account, none, false, true,
       "account.shown settings.windowKey(true) dictionary.counted snippets.counted"},
      {"account", Kind::key, account, none, false, false, "account.shown settings.windowKey(true) dictionary.counted"},
      {"settings, snippets offered", Kind::key, settings, none, false, true,
       "account.shown settings.windowKey(true) settings.shown dictionary.counted snippets.counted"},
      {"settings", Kind::key, settings, none, false, false,
       "account.shown settings.windowKey(true) settings.shown dictionary.counted"},
  });
}

}  // namespace
}  // namespace velunor::features::navigation_signals_tests

#include "velunor/features/chrome/window_chrome.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::chrome {

namespace {

using generated::ChromePane;
using generated::MainPane;
using generated::SettingsPane;

constexpr std::string_view product = "Velunor";
// The protocol this build speaks, as the about window names it.
constexpr std::int64_t spoken_protocol = 1;

constexpr std::array settings_panes{SettingsPane::general,    SettingsPane::profession,   SettingsPane::shortcuts,
                                    SettingsPane::microphone, SettingsPane::writingStyle, SettingsPane::apps,
                                    SettingsPane::privacy};

ChromePane entry(MainPane pane, std::optional<std::string> badge = std::nullopt) {
  return ChromePane{pane, pane_title(pane), std::move(badge)};
}

}  // namespace

std::string pane_title(MainPane pane) {
  switch (pane) {
    case MainPane::home:
      return "Home";
    case MainPane::dictionary:
      return "Dictionary";
    case MainPane::snippets:
      return "Snippets";
    case MainPane::templates:
      return "Templates";
    case MainPane::account:
      return "Account";
    case MainPane::settings:
      break;
  }
  return "Settings";
}

std::string settings_pane_title(SettingsPane pane) {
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
      break;
  }
  return "Privacy";
}

generated::ChromeState state(const generated::ChromeInputs& inputs) {
  generated::ChromeState out;
  out.panes.push_back(entry(MainPane::home));
  out.panes.push_back(entry(MainPane::dictionary, inputs.dictionary_badge));
  if (inputs.snippets_offered) out.panes.push_back(entry(MainPane::snippets, inputs.snippets_badge));
  out.panes.push_back(entry(MainPane::templates));

  MainPane shown = inputs.selection.value_or(MainPane::home);
  // A pane the account may not use falls back to its neighbour.
  if (shown == MainPane::snippets && !inputs.snippets_offered) shown = MainPane::dictionary;
  out.shown = shown;
  out.heading = shown == MainPane::settings ? settings_pane_title(inputs.settings_pane) : pane_title(shown);

  out.settings_heading = pane_title(MainPane::settings);
  for (const SettingsPane pane : settings_panes) out.settings_rows.push_back({pane, settings_pane_title(pane)});
  out.account_heading = pane_title(MainPane::account);
  out.account = ChromePane{MainPane::account, inputs.email.value_or(pane_title(MainPane::account)), std::nullopt};
  return out;
}

generated::WindowTitles titles() {
  const std::string name(product);
  return generated::WindowTitles{name, name, "About " + name, name, "Report a problem", name, "Settings"};
}

generated::AboutLines about(const std::string& short_version, const std::string& build) {
  return generated::AboutLines{std::string(product), protocol::copy::menu_bar_version_line(short_version, build),
                               protocol::copy::menu_bar_protocol_line(spoken_protocol)};
}

}  // namespace velunor::features::chrome

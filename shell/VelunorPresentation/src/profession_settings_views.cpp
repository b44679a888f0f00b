#include "VelunorPresentation/profession_settings_views.hpp"

#include <utility>
#include <vector>

#include "settings_parts.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
using SettingsParts::below;

Node ProfessionSettingsPane::body() const {
  std::vector<Node> rows{SettingsChoiceRow{profession.profession, SettingsChoiceRow::Style::menu, perform}.body()};
  if (profession.wordList) {
    rows.push_back(SetupRowDivider{}.body());
    rows.push_back(SettingsToggleRow{*profession.wordList, perform, std::nullopt}.body());
  }
  std::vector<Node> pane{SetupRows{std::move(rows)}.body()};
  if (profession.message) {
    pane.push_back(below(10, SettingsParts::noticeLine(*profession.message, profession.noticeAction,
                                                       "settings.profession.notice", perform)));
  }
  pane.push_back(
      below(14, ControlButton<VelunorCore::SettingsIntent>{setupControl(profession.ownWords), false, perform}.body()));
  return SettingsParts::announcing(Views::vstack(std::move(pane), Views::Alignment::leading, 0), profession.message,
                                   announcer);
}

}  // namespace VelunorPresentation

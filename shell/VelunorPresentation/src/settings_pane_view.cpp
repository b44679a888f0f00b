#include "VelunorPresentation/settings_pane_view.hpp"

#include <utility>

#include "VelunorPresentation/account_settings_views.hpp"
#include "VelunorPresentation/pane_top.hpp"
#include "VelunorPresentation/profession_settings_views.hpp"
#include "VelunorPresentation/settings_store.hpp"
#include "VelunorPresentation/settings_views.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace {

namespace Views = VelunorPlatform::Views;
using VelunorCore::SettingsPane;
using Views::Alignment;

Node selectedPane(const SettingsSection& section, const SettingsPerform& perform,
                  VelunorPlatform::AccessibilityAnnouncer* announcer) {
  const auto& state = section.state();
  // Each pane under an identity of its own, so that a pane coming in starts
  // afresh rather than taking over what the one before it watched.
  switch (state.selection) {
    case SettingsPane::general:
      return GeneralPane{state.general, perform, announcer}.body().id("general");
    case SettingsPane::profession:
      return ProfessionSettingsPane{state.profession, perform, announcer}.body().id("profession");
    case SettingsPane::shortcuts:
      return ShortcutsPane{state.shortcuts, perform, announcer}.body().id("shortcuts");
    case SettingsPane::microphone:
      return MicrophoneSettingsPane{state.microphone, section.microphone, perform}.body().id("microphone");
    case SettingsPane::writingStyle:
      return WritingStylePane{state.writingStyle, perform, announcer}.body().id("writingStyle");
    case SettingsPane::apps:
      return AppsPane{state.apps, perform, announcer}.body().id("apps");
    case SettingsPane::privacy:
      return PrivacySettingsPane{state.privacy, perform, announcer}.body().id("privacy");
  }
  return Views::vstack({});
}

}  // namespace

Node SettingsPaneView::body() const {
  SettingsPerform perform = [weak =
                                 std::weak_ptr<SettingsSection>(section)](const VelunorCore::SettingsIntent& intent) {
    if (const auto kept = weak.lock()) kept->send(intent);
  };
  Views::Modifiers::Frame column = Drawing::maxWidth(Alignment::topLeading);
  Views::Modifiers::Frame whole = column;
  whole.maxHeight = Drawing::infinity;
  return Views::vstack(
             {PaneTop{heading, std::nullopt, std::nullopt}.body(), Views::divider(),
              Views::scrollView({Views::vstack({selectedPane(*section, perform, announcer)}, Alignment::leading, 0)
                                     .padding(22)
                                     .flexibleFrame(column)})},
             Alignment::leading, 0)
      .flexibleFrame(whole)
      .background(Views::colorFill(SetupStyle::surface));
}

}  // namespace VelunorPresentation

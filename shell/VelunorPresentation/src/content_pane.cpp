#include "content_pane.hpp"

#include <string>
#include <utility>

#include "VelunorPlatform/Accessibility/accessibility_announcer.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "VelunorShellSupport/stop_process.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation::ContentPane {

namespace Views = VelunorPlatform::Views;

Views::Node frame(std::vector<Views::Node> column, const std::optional<std::string>& announcement,
                  VelunorPlatform::AccessibilityAnnouncer* announcer) {
  return Views::vstack(std::move(column), Views::Alignment::leading, 0)
      .flexibleFrame(Drawing::filling(Views::Alignment::topLeading))
      .background(Views::colorFill(SetupStyle::surface))
      .onChange<std::optional<std::string>>(
          announcement, [announcer](const std::optional<std::string>&, const std::optional<std::string>& now) {
            if (announcer && now) announcer->postAnnouncement(*now);
          });
}

Views::Node spinner(const std::string& label) {
  return Views::spinner().controlSize(Views::ControlSize::small).accessibilityLabel(label);
}

void onMain(const VelunorPlatform::MainQueue& main, const char* what) {
  if (!main.isMain()) VelunorShellSupport::stopProcess(std::string(what) + " off the main thread");
}

}  // namespace VelunorPresentation::ContentPane

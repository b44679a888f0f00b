#include "VelunorPresentation/move_to_applications_views.hpp"

#include "VelunorCore/generated/settings_screen_objects.hpp"
#include "service_window.hpp"

namespace VelunorPresentation {

VelunorPlatform::Views::Node MoveToApplicationsView::body() const {
  if (!settings) return VelunorPlatform::Views::vstack({});
  // Read through the section so that the window follows the store.
  const auto& window = settings->state().moveWindow;
  return ServiceWindow::column<VelunorCore::MoveWindowIntent>(window.heading, ServiceWindow::sentence(window.sentence),
                                                              window.controls, perform);
}

}  // namespace VelunorPresentation

#pragma once

#include <memory>
#include <string>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/screen_stores.hpp"
#include "VelunorPresentation/template_editor_views.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

namespace VelunorPresentation {

// The main window's templates pane: the top bar, then the page the state's
// body asks for (a message, the reading spinner, or the list, example or
// editor page scrolling above the foot), and the core's confirmation over
// it, as the system dialog or, where the environment asks the pane to
// compose its modals, as a card over the dimmed pane. It keeps nothing of
// its own and sends its intents through the store; a change of the notice
// to a present text is posted to `announcer` when there is one. Main
// thread only.
struct TemplatesPane {
  std::shared_ptr<TemplatesStore> store;
  VelunorPlatform::MainQueue& main;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation

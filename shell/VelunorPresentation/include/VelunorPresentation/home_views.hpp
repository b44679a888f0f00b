#pragma once

#include <memory>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/screen_stores.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

namespace VelunorPresentation {

// The main window's home pane: the heading with the date and the
// connection chip, then what the core has of this month (a spinner while
// it reads, a message, the first-week guide or the figures) with the foot
// of its time, notice, buttons and refresh. It draws the store's state as
// it is, and its buttons send their records' intents through the store and
// nothing else; a change of the state's announcement to a present text is
// posted to `announcer` when there is one. Main thread only.
struct HomePane {
  std::shared_ptr<HomeStore> store;
  VelunorPlatform::MainQueue& main;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation

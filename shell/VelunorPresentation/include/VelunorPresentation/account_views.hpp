#pragma once

#include <memory>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/screen_stores.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

namespace VelunorPresentation {

// The main window's account pane: the heading with the e-mail address and
// the sign-out button, then a scrolling column of this month's usage, the
// account website row, the notice that readiness could not be read, the
// device's diagnostic facts and the button that reports a problem. It
// draws the store's state as it is, and its buttons send their records'
// intents through the store and nothing else; a change of the state's
// announcement to a present text is posted to `announcer` when there is
// one. Main thread only.
struct AccountPane {
  std::shared_ptr<AccountStore> store;
  VelunorPlatform::MainQueue& main;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation

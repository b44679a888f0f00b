#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorScreenSupport/screen_store.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

// What the main window's content panes share: their column filling the
// detail area on the surface colour, the watch that speaks each new
// announcement, their small spinners, and the main-thread check of their
// bodies and sends.
namespace VelunorPresentation::ContentPane {

// The column, leading, filling the area from its top-leading corner. Only
// a change of `announcement` to a present text is posted: the text shown
// when the pane first appears, and a change to none, say nothing.
VelunorPlatform::Views::Node frame(std::vector<VelunorPlatform::Views::Node> column,
                                   const std::optional<std::string>& announcement,
                                   VelunorPlatform::AccessibilityAnnouncer* announcer);

VelunorPlatform::Views::Node spinner(const std::string& label);

// Stops the process when called off the main thread: a pane reads its
// store and sends through it there only.
void onMain(const VelunorPlatform::MainQueue& main, const char* what);

// The pane's `perform`: each intent handed on unchanged to the store, on
// the main thread.
template <typename State, typename Intent>
std::function<void(const Intent&)> forwarding(std::shared_ptr<VelunorScreenSupport::ScreenStore<State, Intent>> store,
                                              const VelunorPlatform::MainQueue& main) {
  return [store = std::move(store), main = &main](const Intent& intent) {
    onMain(*main, "a pane sent an intent");
    store->send(intent);
  };
}

}  // namespace VelunorPresentation::ContentPane

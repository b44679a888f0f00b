#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "VelunorAgent/Simulated/Accessibility/simulated_accessibility_tree.hpp"
#include "VelunorPlatform/Simulated/world.hpp"

namespace VelunorAgent::testing {

// The read's value passed through the function, or its failure.
template <typename T, typename F>
auto mapRead(const ElementRead<T>& read, F&& function) -> ElementRead<decltype(function(*read))> {
  if (!read) return std::unexpected(read.error());
  return function(*read);
}

// A desktop with an editor in front of this process: a document window
// with one text field that has focus, and the tree over it. The test's own
// thread is the main thread.
class AgentDesktop : public ::testing::Test {
 protected:
  using Handle = VelunorPlatform::AccessibilityElement;

  AgentDesktop()
      : editor_(world_.addApplication({"com.example.editor", "Editor", 501, {}})),
        window_(editor_.window("Document")),
        body_(window_.addTextField("body", u"Hello world")) {
    queue_.poll();
    world_.user().click(body_);
    queue_.poll();
  }

  // The handle of the element, as a client reads it once the user clicked
  // into it.
  Handle handleOf(VelunorPlatform::Simulated::Element& element) {
    world_.user().click(element);
    queue_.poll();
    auto focused = tree_.focusedElement(tree_.application(element.application().pid()));
    EXPECT_TRUE(focused.has_value());
    return focused.value_or(Handle());
  }
  Handle editorHandle() { return tree_.application(editor_.pid()); }
  std::chrono::nanoseconds now() { return std::chrono::nanoseconds(world_.clock().hostNanoseconds()); }

  VelunorPlatform::MainQueue queue_;
  VelunorPlatform::Simulated::World world_{queue_};
  VelunorAgent::Simulated::SimulatedAccessibilityTree tree_{world_};
  VelunorPlatform::Simulated::Application& editor_;
  VelunorPlatform::Simulated::Element& window_;
  VelunorPlatform::Simulated::Element& body_;
};

}  // namespace VelunorAgent::testing

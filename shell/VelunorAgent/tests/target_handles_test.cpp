#include <gtest/gtest.h>

#include <memory>

#include "VelunorAgent/Accessibility/input_activity_revision.hpp"
#include "VelunorAgent/Accessibility/target_handles.hpp"
#include "VelunorAgent/Simulated/Keys/session_input_activity.hpp"
#include "agent_desktop.hpp"

namespace VelunorAgent::target_handles_test {

class TargetHandlesTest : public testing::AgentDesktop {};

// What other code holds is the opaque object; it reaches the element and the
// application only by casting, and an object of another kind fails the cast.
TEST_F(TargetHandlesTest, TheOpaqueHandlesCastToTheirTwoViews) {
  const auto application = editorHandle();
  const auto element = handleOf(body_);
  const std::shared_ptr<const OpaqueTargetHandles> opaque = std::make_shared<const TargetHandles>(
      application, element, world_.workspace().runningApplication(editor_.pid()), std::nullopt, false);

  const auto elementView = std::dynamic_pointer_cast<const ElementHandle>(opaque);
  const auto applicationView = std::dynamic_pointer_cast<const ApplicationHandle>(opaque);
  ASSERT_NE(elementView, nullptr);
  ASSERT_NE(applicationView, nullptr);
  EXPECT_TRUE(tree_.same(elementView->element(), element));
  EXPECT_TRUE(tree_.same(applicationView->application(), application));
  const auto full = std::dynamic_pointer_cast<const TargetHandles>(opaque);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->process()->processIdentifier(), editor_.pid());

  struct Foreign final : OpaqueTargetHandles {};
  const std::shared_ptr<const OpaqueTargetHandles> foreign = std::make_shared<const Foreign>();
  EXPECT_EQ(std::dynamic_pointer_cast<const ElementHandle>(foreign), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<const ApplicationHandle>(foreign), nullptr);
}

TEST_F(TargetHandlesTest, InputActivityCountsKeyAndMouseButtonPresses) {
  auto& keyboard = world_.keyboard();
  const auto before = VelunorAgent::Simulated::inputActivityOf(keyboard);
  EXPECT_EQ(VelunorAgent::Simulated::inputActivityOf(keyboard), before);
  world_.user().click(body_);
  auto after = VelunorAgent::Simulated::inputActivityOf(keyboard);
  EXPECT_EQ(after.leftMouseDown, before.leftMouseDown + 1);
  EXPECT_EQ(after.keyDown, before.keyDown);
  world_.user().press(0);
  after = VelunorAgent::Simulated::inputActivityOf(keyboard);
  EXPECT_EQ(after.keyDown, before.keyDown + 1);
  EXPECT_NE(after, before);
}

}  // namespace VelunorAgent::target_handles_test

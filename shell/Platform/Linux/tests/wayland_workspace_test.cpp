// The workspace of a Wayland session against the shared desktop when it
// runs on a compositor that names its active window to a client: sway over
// its IPC socket, kwin through its window list. The test editor's windows
// are the applications made active. Skipped elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "VelunorPlatform/Linux/Workspace/wayland_active_windows.hpp"
#include "VelunorPlatform/Linux/Workspace/x11_workspace.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using testing::DesktopSession;
using testing::TestEditor;

bool namesActiveWindow() {
  const auto compositor = desktop().compositor();
  return compositor == DesktopSession::Compositor::sway || compositor == DesktopSession::Compositor::kwin;
}

// A new window is made active by the compositor: each editor in turn is
// the frontmost application, each activation is told once and in order,
// and the one left when the other quits is frontmost again.
TEST(WaylandWorkspace, TheEditorTheCompositorActivatedIsFrontmostAndEachActivationIsTold) {
  if (!namesActiveWindow()) GTEST_SKIP() << "no compositor that names its active window";
  X11Workspace workspace(openWaylandActiveWindow);
  std::vector<std::int32_t> activations;
  const auto token = workspace.workspaceCenter().addObserver(WorkspaceNotification::didActivateApplication, [&] {
    const auto front = workspace.frontmostApplication();
    activations.push_back(front ? front->processIdentifier() : 0);
  });
  auto first = TestEditor::launch(desktop());
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(runUntil([&] { return !activations.empty() && activations.back() == (*first)->pid(); }))
      << "no activation named the editor";
  const auto front = workspace.frontmostApplication();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->processIdentifier(), (*first)->pid());
  EXPECT_EQ(front->bundleIdentifier(), "linux.velunor-test-editor");

  auto second = TestEditor::launch(desktop());
  ASSERT_TRUE(second) << second.error();
  ASSERT_TRUE(runUntil([&] { return activations.back() == (*second)->pid(); }));
  EXPECT_EQ(workspace.frontmostApplication()->processIdentifier(), (*second)->pid());

  EXPECT_EQ((*second)->quit().value_or(-1), 0);
  ASSERT_TRUE(runUntil([&] { return activations.back() == (*first)->pid(); }));
  EXPECT_EQ(activations, (std::vector<std::int32_t>{(*first)->pid(), (*second)->pid(), (*first)->pid()}));
  EXPECT_EQ((*first)->quit().value_or(-1), 0);
  workspace.workspaceCenter().removeObserver(token);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests

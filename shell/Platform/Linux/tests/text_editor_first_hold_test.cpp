// GNOME's text editor, a GTK 4 program of the distribution, started as a
// person starts it: the first hold once its window shows finds its text
// view, as the later ones do. The program comes on the accessibility bus
// with its window after it gave its text view the focus, and adds the
// window's children without telling, so the desktop's report of that focus
// was heard by no one and the library's copy of the window holds no
// children.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "VelunorAgent/Linux/common/Accessibility/atspi_element.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"
#include "dictation_road.hpp"
#include "support/temporary_folder.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using testing::ChildProcess;

constexpr const char* kTextEditor = "/usr/bin/gnome-text-editor";

TEST(TextEditorFirstHold, TheFirstHoldOnceItsWindowShowsFindsItsTextView) {
  if (!desktop().waylandDisplay().empty()) GTEST_SKIP() << "the text editor is started on an X11 session";
  if (!std::filesystem::exists(kTextEditor)) GTEST_SKIP() << "no GNOME text editor (scripts/setup installs it)";
  VelunorPlatform::MainQueue queue;
  queue.poll();
  DictationRoad road(queue);
  ASSERT_TRUE(road.backends) << road.backends.error();
  const VelunorPlatform::testing::TemporaryFolder folder;
  std::ofstream(folder.path() / "letter.txt") << "Dear Sam,\n";
  // A program of its own, not one a running editor is asked to open the
  // file in, and none of an earlier session's documents.
  auto started =
      ChildProcess::start({"gnome-text-editor",
                           {kTextEditor, "--standalone", "--ignore-session", (folder.path() / "letter.txt").string()},
                           desktop().childEnvironment(),
                           desktop().logFor("gnome-text-editor"),
                           {}});
  ASSERT_TRUE(started) << started.error();
  auto user = testing::SessionUser::connect(desktop());
  ASSERT_TRUE(user) << user.error();
  // Its window shows and is the active one, as a person's window manager
  // makes a program's new window; the program is on the bus once the
  // desktop lists it.
  ASSERT_TRUE(runUntilStarted([&] { return (*user)->activate(started->pid(), "") || started->hasExited(); }))
      << started->failure("showed no window");
  ASSERT_FALSE(started->hasExited()) << started->failure("ended");
  auto& tree = *road.backends->tree;
  ASSERT_TRUE(runUntil([&] {
    return VelunorAgent::Linux::atspiAccessible(tree.application(started->pid())) != nullptr || started->hasExited();
  })) << started->failure("never came on the accessibility bus");

  // The first hold: its capture and admission, once.
  const auto first = road.detection->admit();
  const auto* cleared = std::get_if<VelunorAgent::TargetAdmission::cleared>(&first.value);
  ASSERT_NE(cleared, nullptr) << "the first hold was refused: " << refusalOf(first);
  EXPECT_EQ(cleared->target.target.facts.role, VelunorCore::TargetRole::textArea);
  EXPECT_EQ(cleared->target.target.facts.bundleId, "linux.gnome-text-editor");
  const auto context = road.contexts->capture(cleared->target, VelunorAgent::RequestedOperation::insert,
                                              VelunorCore::ContextReach::full);
  EXPECT_EQ(context.before + context.after, "Dear Sam,") << "the text around the caret";
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests

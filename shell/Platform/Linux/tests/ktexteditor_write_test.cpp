// KDE's editor component (KTextEditor) in its two programs of the
// distribution: Kate, whose window marks many objects focused at once
// beside its editor view (fillers, its tab, its status bar's buttons), and
// KWrite, which shows the view alone. Both are written at the caret, by
// what the focused object is (an editable text with a caret), not by the
// program's name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"
#include "dictation_road.hpp"
#include "support/temporary_folder.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using testing::ChildProcess;
using VelunorAgent::UTF16Span;

struct EditorProgram {
  std::string name;
  std::vector<std::string> arguments;
  std::string displayName;
};

std::ostream& operator<<(std::ostream& out, const EditorProgram& program) { return out << program.name; }

class KTextEditorWrite : public ::testing::TestWithParam<EditorProgram> {};

TEST_P(KTextEditorWrite, TheEditorViewIsTheFocusAndTheDictationLandsAtItsCaret) {
  if (!desktop().waylandDisplay().empty()) GTEST_SKIP() << "the editors are started on an X11 session";
  const auto& program = GetParam();
  if (!std::filesystem::exists(program.arguments.front())) GTEST_SKIP() << "no " << program.name;
  VelunorPlatform::MainQueue queue;
  queue.poll();
  DictationRoad road(queue, clipboardAllowed());
  ASSERT_TRUE(road.backends) << road.backends.error();

  const VelunorPlatform::testing::TemporaryFolder folder;
  const std::string line = "Dear Sam, Thank you for the flowers.";
  std::ofstream(folder.path() / "letter.txt") << line;
  auto environment = desktop().childEnvironment();
  // Without it a Qt program joins the accessibility bus only when a screen
  // reader runs.
  environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
  environment["QT_QPA_PLATFORM"] = "xcb";
  auto arguments = program.arguments;
  arguments.push_back((folder.path() / "letter.txt").string());
  auto started = ChildProcess::start({program.name, arguments, environment, desktop().logFor(program.name), {}});
  ASSERT_TRUE(started) << started.error();
  auto user = testing::SessionUser::connect(desktop());
  ASSERT_TRUE(user) << user.error();
  // The person clicks into its window and goes to the end of the line.
  ASSERT_TRUE(runUntilStarted([&] { return (*user)->activate(started->pid(), ""); }))
      << started->failure("showed no window");
  const auto view = road.focusedTextArea(*started);
  ASSERT_TRUE(view) << started->failure("never focused its editor view as a text area");
  const auto end = static_cast<std::int64_t>(line.size());
  ASSERT_TRUE((*user)->press("End"));
  ASSERT_TRUE(runUntil([&] { return road.backends->tree->selectedUTF16Range(*view) == UTF16Span{end, end}; }));

  const auto application = road.workspace.runningApplication(started->pid());
  ASSERT_TRUE(application);
  EXPECT_EQ(application->displayName(), program.displayName);

  ASSERT_TRUE(road.writesIntoTextArea(line, {end, end}, " See you soon.")) << "the editor view";
  EXPECT_TRUE(road.holds(*view, u"Dear Sam, Thank you for the flowers. See you soon."));
  // An editor holding an unsaved document asks whether to keep it rather
  // than end at SIGTERM: nothing of it is wanted, so it is not waited for.
  started->stop(testing::deadlineIn(std::chrono::seconds(1)));
}

// Kate opens the file in a new instance of its own, as a person's first
// start does.
INSTANTIATE_TEST_SUITE_P(Editors, KTextEditorWrite,
                         ::testing::Values(EditorProgram{"kate", {"/usr/bin/kate", "-n"}, "Kate"},
                                           EditorProgram{"kwrite", {"/usr/bin/kwrite"}, "KWrite"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace VelunorPlatform::Linux::tests

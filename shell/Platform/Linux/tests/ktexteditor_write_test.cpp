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
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Execution/Checks/revalidation.hpp"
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

class KTextEditorWrite : public ::testing::TestWithParam<EditorProgram> {
 protected:
  // The program on a file holding the line, its editor view focused as a
  // text area: a native Wayland program on a Wayland session (kwin
  // activates its window as it shows), else one of the X server's, whose
  // window the person clicks into.
  std::optional<VelunorAgent::AccessibilityTree::Element> open(DictationRoad& road, const std::string& line) {
    std::ofstream(folder_.path() / "letter.txt") << line;
    auto environment = desktop().childEnvironment();
    // Without it a Qt program joins the accessibility bus only when a screen
    // reader runs.
    environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    environment["QT_QPA_PLATFORM"] = road.wayland ? "wayland" : "xcb";
    auto arguments = GetParam().arguments;
    arguments.push_back((folder_.path() / "letter.txt").string());
    auto started =
        ChildProcess::start({GetParam().name, arguments, environment, desktop().logFor(GetParam().name), {}});
    EXPECT_TRUE(started) << started.error();
    if (!started) return std::nullopt;
    editor_.emplace(std::move(*started));
    auto user = testing::SessionUser::connect(desktop());
    EXPECT_TRUE(user) << user.error();
    if (!user) return std::nullopt;
    user_ = std::move(*user);
    if (!road.wayland && !runUntilStarted([&] { return user_->activate(editor_->pid(), ""); })) {
      ADD_FAILURE() << editor_->failure("showed no window");
      return std::nullopt;
    }
    auto view = road.focusedTextArea(*editor_);
    EXPECT_TRUE(view) << editor_->failure("never focused its editor view as a text area");
    return view;
  }
  void TearDown() override {
    // An editor holding an unsaved document asks whether to keep it rather
    // than end at SIGTERM: nothing of it is wanted, so it is not waited for.
    if (editor_) editor_->stop(testing::deadlineIn(std::chrono::seconds(1)));
  }

  const VelunorPlatform::testing::TemporaryFolder folder_;
  std::optional<ChildProcess> editor_;
  std::unique_ptr<testing::SessionUser> user_;
};

TEST_P(KTextEditorWrite, TheEditorViewIsTheFocusAndTheDictationLandsAtItsCaret) {
  if (!desktop().waylandDisplay().empty()) GTEST_SKIP() << "the editors are started on an X11 session";
  if (!std::filesystem::exists(GetParam().arguments.front())) GTEST_SKIP() << "no " << GetParam().name;
  VelunorPlatform::MainQueue queue;
  queue.poll();
  DictationRoad road(queue, clipboardAllowed());
  ASSERT_TRUE(road.backends) << road.backends.error();
  const std::string line = "Dear Sam, Thank you for the flowers.";
  const auto view = open(road, line);
  ASSERT_TRUE(view);
  // The person goes to the end of the line.
  const auto end = static_cast<std::int64_t>(line.size());
  ASSERT_TRUE(user_->press("End"));
  ASSERT_TRUE(runUntil([&] { return road.backends->tree->selectedUTF16Range(*view) == UTF16Span{end, end}; }));

  const auto application = road.workspace.runningApplication(editor_->pid());
  ASSERT_TRUE(application);
  EXPECT_EQ(application->displayName(), GetParam().displayName);

  ASSERT_TRUE(road.writesIntoTextArea(line, {end, end}, " See you soon.")) << "the editor view";
  EXPECT_TRUE(road.holds(*view, u"Dear Sam, Thank you for the flowers. See you soon."));
}

// Words the person selected with the keyboard, the dictation over them:
// the paste replaces them as the person's own paste does, the selection
// read for it first, and the text after it stays. On X11, and as a native
// Wayland program of kwin's session.
TEST_P(KTextEditorWrite, TheSelectedWordsAreReplacedByThePaste) {
  const bool onWayland = !desktop().waylandDisplay().empty();
  if (onWayland && desktop().compositor() != testing::DesktopSession::Compositor::kwin)
    GTEST_SKIP() << "on Wayland the editors are started in kwin's session";
  if (!std::filesystem::exists(GetParam().arguments.front())) GTEST_SKIP() << "no " << GetParam().name;
  VelunorPlatform::MainQueue queue;
  queue.poll();
  DictationRoad road(queue, clipboardAllowed());
  ASSERT_TRUE(road.backends) << road.backends.error();
  ASSERT_TRUE(road.pasteboard) << "the clipboard";
  const auto view = open(road, "Dear Sam, hello there.");
  ASSERT_TRUE(view);
  // "hello": from the line's start ten to the right, then five with Shift.
  ASSERT_TRUE(user_->press("Home"));
  for (int step = 0; step < 10; ++step) ASSERT_TRUE(user_->press("Right"));
  ASSERT_TRUE(user_->key("Shift_L", true));
  for (int step = 0; step < 5; ++step) ASSERT_TRUE(user_->press("Right"));
  ASSERT_TRUE(user_->key("Shift_L", false));
  ASSERT_TRUE(runUntil([&] { return road.backends->tree->selectedUTF16Range(*view) == UTF16Span{10, 15}; }));

  EXPECT_TRUE(road.replacesSelection({10, 15}, "hello", "goodbye"));
  EXPECT_TRUE(road.holds(*view, u"Dear Sam, goodbye there."));
}

// Kate opens the file in a new instance of its own, as a person's first
// start does.
INSTANTIATE_TEST_SUITE_P(Editors, KTextEditorWrite,
                         ::testing::Values(EditorProgram{"kate", {"/usr/bin/kate", "-n"}, "Kate"},
                                           EditorProgram{"kwrite", {"/usr/bin/kwrite"}, "KWrite"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace VelunorPlatform::Linux::tests

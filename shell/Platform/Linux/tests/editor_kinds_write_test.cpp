// Editors of the distribution, two of each kind a rule could be tuned to:
// GTK 3's text view (Mousepad's and gedit's, both on GtkSourceView),
// Scintilla's widget (Geany's and SciTE's, a GTK 3 widget that draws its
// text itself and puts it on the accessibility bus by its own code), and
// Qt's plain text widget (TEA's here; FeatherPad's is the toolkits' test's).
// In each the dictation is written at the caret over the accessibility bus
// and read back there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "desktop.hpp"
#include "dictation_road.hpp"
#include "program_in_folder.hpp"
#include "x_window_pictures.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using VelunorAgent::UTF16Span;

struct Editor {
  std::string name;
  // The program's command for a file of its own, on a settings folder of
  // its own that asks nothing at the start.
  std::vector<std::string> (*command)(const std::filesystem::path& settings, const std::filesystem::path& file);
};

void PrintTo(const Editor& program, std::ostream* out) { *out << program.name; }

const Editor editors[] = {
    {"mousepad",
     [](const std::filesystem::path&, const std::filesystem::path& file) {
       return std::vector<std::string>{"/usr/bin/mousepad", "--disable-server", file.string()};
     }},
    {"gedit",
     [](const std::filesystem::path&, const std::filesystem::path& file) {
       return std::vector<std::string>{"/usr/bin/gedit", "--standalone", file.string()};
     }},
    {"geany",
     [](const std::filesystem::path& settings, const std::filesystem::path& file) {
       return std::vector<std::string>{
           "/usr/bin/geany", "--new-instance", "--no-session", "--no-plugins", "--config=" + settings.string(),
           file.string()};
     }},
    {"scite",
     [](const std::filesystem::path&, const std::filesystem::path& file) {
       return std::vector<std::string>{"/usr/bin/scite", file.string()};
     }},
    {"tea",
     [](const std::filesystem::path&, const std::filesystem::path& file) {
       return std::vector<std::string>{"/usr/bin/tea", file.string()};
     }},
};

class EditorWrite : public ::testing::TestWithParam<Editor> {
 protected:
  void SetUp() override {
    if (!desktop().waylandDisplay().empty()) GTEST_SKIP() << "the editors are started on an X11 session";
    if (!std::filesystem::exists(GetParam().command({}, {}).front()))
      GTEST_SKIP() << "no " << GetParam().name << " (scripts/setup installs it)";
    queue_.poll();
  }

  VelunorPlatform::MainQueue queue_;
};

// An empty file opened, "Dear Sam," typed into it by keys, and a dictation
// at the caret: written there and read back.
TEST_P(EditorWrite, TheDictationIsWrittenAtTheCaretOfTheTypedText) {
  DictationRoad road(queue_, clipboardAllowed());
  ASSERT_TRUE(road.backends) << road.backends.error();
  ProgramInFolder editor(GetParam().name);
  const auto& folder = editor.folder;
  std::filesystem::create_directories(folder / "settings");
  const auto file = folder / "letter.txt";
  std::ofstream{file};
  auto environment = desktop().childEnvironment();
  // Their settings and their sessions are kept in a home of the test's own.
  environment["HOME"] = (folder / "settings").string();
  environment["XDG_CONFIG_HOME"] = (folder / "settings" / ".config").string();
  environment["XDG_DATA_HOME"] = (folder / "settings" / ".local" / "share").string();
  // And their temporary files: TEA keeps one instance of itself for all the
  // machine's sessions of the user through a key made in the temporary
  // folder, and a second one started in another test's session hands its
  // file over and ends.
  std::filesystem::create_directories(folder / "temporary");
  environment["TMPDIR"] = (folder / "temporary").string();
  editor.start(GetParam().name, GetParam().command(folder / "settings", file), std::move(environment));
  ASSERT_TRUE(editor.failure.empty()) << editor.failure;
  auto& program = *editor.process;
  const auto element = road.focusedTextArea(program);
  ASSERT_TRUE(element) << program.failure("never focused its text");
  typeKeys("Dear Sam,");
  auto& tree = *road.backends->tree;
  ASSERT_TRUE(runUntil([&] {
    return tree.selectedUTF16Range(*element) == UTF16Span{9, 9};
  })) << "the typed words never showed: \""
      << VelunorAgent::utf8Repairing(tree.text(*element, {0, tree.characterCount(*element).value_or(0)}).value_or(u""))
      << "\"";
  EXPECT_TRUE(road.writesIntoTextArea("Dear Sam,", {9, 9}, " See you soon."));
  EXPECT_TRUE(road.holds(*element, u"Dear Sam, See you soon."));
  // Asked to end, each asks first about the letter left unsaved: no one
  // answers, so it is ended.
  program.stop(testing::deadlineIn(std::chrono::seconds(1)));
}

INSTANTIATE_TEST_SUITE_P(Editors, EditorWrite, ::testing::ValuesIn(editors),
                         [](const ::testing::TestParamInfo<Editor>& info) { return info.param.name; });

}  // namespace
}  // namespace VelunorPlatform::Linux::tests

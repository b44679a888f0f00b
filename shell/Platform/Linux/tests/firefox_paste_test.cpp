// The distribution's other browser, Firefox ESR, whose fields answer the
// accessibility bus's write and write nothing: the dictation reaches them
// by the paste, whichever road the person prefers.
#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Execution/Checks/revalidation.hpp"
#include "VelunorCore/boundary_enum_cases.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"
#include "dictation_road.hpp"
#include "page_keys.hpp"
#include "program_in_folder.hpp"
#include "x_window_pictures.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using VelunorAgent::UTF16Span;

constexpr const char* kFirefox = "/usr/lib/firefox-esr/firefox-esr";

// Firefox ESR on a page of one field, focused with the caret at the end of
// its text, on a new profile of its own in the folder that asks nothing
// first; its window shown and activated as a person's click would.
struct FirefoxPage : ProgramInFolder {
  FirefoxPage(const std::string& name, const std::string& field) : ProgramInFolder("firefox-" + name) {
    std::filesystem::create_directories(folder / "profile");
    std::ofstream(folder / "profile" / "user.js")
        << "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
           "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
           "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
           "user_pref(\"datareporting.policy.dataSubmissionPolicyBypassNotification\", true);\n"
           "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
           "user_pref(\"browser.tabs.warnOnClose\", false);\n";
    std::ofstream(folder / "page.html")
        << "<!DOCTYPE html><html><body>" << field
        << "<script>const field = document.getElementById('field'); field.focus();"
           "const range = document.createRange(); range.selectNodeContents(field); range.collapse(false);"
           "if (field.setSelectionRange) field.setSelectionRange(field.value.length, field.value.length);"
           "else { getSelection().removeAllRanges(); getSelection().addRange(range); }</script></body></html>";
    // On a Wayland session, a program of the session's own, as a person
    // starts it there.
    auto environment = desktop().childEnvironment();
    if (!desktop().waylandDisplay().empty()) environment["MOZ_ENABLE_WAYLAND"] = "1";
    // Without the GL driver the session preloads for its own programs' leak
    // checks, as a person's browser runs; and a crash is told in its log
    // rather than followed by its crash reporter's window.
    environment.erase("LD_PRELOAD");
    environment["MOZ_CRASHREPORTER_DISABLE"] = "1";
    start("firefox",
          {kFirefox, "--no-remote", "--new-instance", "--profile", (folder / "profile").string(),
           "file://" + (folder / "page.html").string()},
          std::move(environment));
  }
};

class FirefoxPaste : public ::testing::Test {
 protected:
  void SetUp() override {
    // The selection's replacement runs on kwin's Wayland session too, as a
    // native Wayland program of it; the rest on an X11 session.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (!desktop().waylandDisplay().empty() &&
        (desktop().compositor() != testing::DesktopSession::Compositor::kwin || !name.starts_with("ASelection")))
      GTEST_SKIP() << "Firefox is started on an X11 session";
    if (!std::filesystem::exists(kFirefox)) GTEST_SKIP() << "no Firefox ESR (scripts/setup installs it)";
    queue_.poll();
  }

  VelunorPlatform::MainQueue queue_;
};

// Each kind of field the page offers, a textarea, a one-line field and an
// editable region, "Dear Sam," in it; and an editable region the person
// typed "Dear Sam," and Return into, whose new line Firefox makes a block
// of its own. With the paste not preferred the write is tried first, which
// the field answers and ignores; the paste follows and the words are in,
// read back where they were put: the text before the caret is what the
// dictation is fitted to (after a typed Return, the start of a line), and
// the field shows the words, so the write is confirmed.
TEST_F(FirefoxPaste, AFieldThatRefusesTheWriteTakesThePasteThoughThePasteIsNotPreferred) {
  struct Field {
    std::string name;
    std::string html;
    VelunorCore::ElementRole role;
    // What the person types into the field before the dictation, the text
    // before the caret then, the dictation as fitted to it, and the field's
    // text after the paste.
    std::string typed;
    std::string before;
    std::string dictated;
    std::u16string shown;
  };
  const Field fields[] = {
      {"textarea", "<textarea id=field rows=5>Dear Sam,</textarea>", VelunorCore::ElementRole::textArea, "",
       "Dear Sam,", " See you soon.", u"Dear Sam, See you soon."},
      {"input", "<input id=field size=40 value='Dear Sam,'>", VelunorCore::ElementRole::textField, "", "Dear Sam,",
       " See you soon.", u"Dear Sam, See you soon."},
      {"editable", "<div id=field contenteditable style='height: 5em'>Dear Sam,</div>",
       VelunorCore::ElementRole::textArea, "", "Dear Sam,", " See you soon.", u"Dear Sam, See you soon."},
      {"typed", "<div id=field contenteditable style='height: 5em'></div>" + answeringShift(),
       VelunorCore::ElementRole::textArea, "Dear Sam,\n", "Dear Sam,\n", "Thank you for the flowers.",
       u"Dear Sam,\nThank you for the flowers."},
  };
  for (const Field& field : fields) {
    SCOPED_TRACE(field.name);
    DictationRoad road(queue_, clipboardAllowed());
    ASSERT_TRUE(road.backends) << road.backends.error();
    ASSERT_TRUE(road.pasteboard) << "the clipboard";
    FirefoxPage page(field.name, field.html);
    ASSERT_TRUE(page.failure.empty()) << page.failure;
    const auto element = road.focusedTextArea(*page.process, field.role);
    ASSERT_TRUE(element) << page.process->failure("never focused its field");
    auto& tree = *road.backends->tree;
    if (!field.typed.empty()) {
      ASSERT_TRUE(awaitKeysReachingTheField(road, *element, page.process->pid()))
          << page.process->failure("never took a key");
      typeKeys(field.typed);
    }
    const auto end = static_cast<std::int64_t>(VelunorAgent::utf16Repairing(field.before).size());
    ASSERT_TRUE(runUntil([&] {
      return tree.selectedUTF16Range(*element) == UTF16Span{end, end};
    })) << "the caret is not after \""
        << field.before << "\": the field holds \""
        << VelunorAgent::utf8Repairing(
               tree.text(*element, {0, tree.characterCount(*element).value_or(0)}).value_or(u""))
        << "\"";

    const auto admission = road.admitOnceAnswering();
    const auto* cleared = std::get_if<VelunorAgent::TargetAdmission::cleared>(&admission.value);
    ASSERT_NE(cleared, nullptr) << "the field was refused: " << refusalOf(admission);
    EXPECT_EQ(cleared->target.target.facts.insertion, VelunorCore::InsertionRoute::direct);
    const auto context = road.contexts->capture(cleared->target, VelunorAgent::RequestedOperation::insert,
                                                VelunorCore::ContextReach::full);
    EXPECT_EQ(context.before, field.before);
    EXPECT_EQ(context.after.find_first_not_of("\n"), std::string::npos) << "after: \"" << context.after << "\"";
    const auto action = insertion(cleared->target, {end, end}, field.dictated);
    const auto execution = road.write(action, cleared->target, VelunorAgent::revalidationSnapshot(context));
    const auto* reported = std::get_if<VelunorCore::ActionExecution::reported>(&execution.value);
    ASSERT_NE(reported, nullptr) << "nothing was written";
    const auto* failed = std::get_if<VelunorCore::ActionReport::failed>(&reported->result.value);
    EXPECT_EQ(failed, nullptr) << "the write failed: " << VelunorCore::caseName(failed->error);
    EXPECT_TRUE(std::holds_alternative<VelunorCore::ActionReport::applied>(reported->result.value))
        << "the write reported " << reportOf(execution);
    EXPECT_TRUE(road.holds(*element, field.shown));
  }
}

// A word selected in a textarea that answers the write of a replacement
// and changes nothing: the paste follows and replaces the selection, as a
// person's paste does, and the text after it stays. On X11, and on kwin's
// Wayland session with Firefox a Wayland program of its own.
TEST_F(FirefoxPaste, ASelectionInAFieldThatIgnoresTheWriteIsReplacedByThePaste) {
  DictationRoad road(queue_, clipboardAllowed());
  ASSERT_TRUE(road.backends) << road.backends.error();
  ASSERT_TRUE(road.pasteboard) << "the clipboard";
  FirefoxPage page("selected", "<textarea id=field rows=5>Dear Sam, hello there</textarea>" +
                                   answeringShift("answering.setSelectionRange(10, 15);"));
  ASSERT_TRUE(page.failure.empty()) << page.failure;
  const auto element = road.focusedTextArea(*page.process);
  ASSERT_TRUE(element) << page.process->failure("never focused its field");
  // The page selects the word once a key reaches its field. A selection
  // it makes as it loads can come before Firefox tells the accessibility
  // bus of the page, which then shows no caret in the field until it moves.
  ASSERT_TRUE(awaitKeysReachingTheField(road, *element, page.process->pid()))
      << page.process->failure("never took a key");
  ASSERT_TRUE(runUntil([&] { return road.backends->tree->selectedUTF16Range(*element) == UTF16Span{10, 15}; }));
  EXPECT_TRUE(road.replacesSelection({10, 15}, "hello", "goodbye"));
  EXPECT_TRUE(road.holds(*element, u"Dear Sam, goodbye there"));
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests

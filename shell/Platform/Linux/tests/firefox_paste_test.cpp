// The distribution's other browser, Firefox ESR, whose fields answer the
// accessibility bus's write and write nothing: the dictation reaches them
// by the paste, whichever road the person prefers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Execution/Checks/revalidation.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"
#include "dictation_road.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using testing::ChildProcess;
using VelunorAgent::UTF16Span;

constexpr const char* kFirefox = "/usr/lib/firefox-esr/firefox-esr";

// Firefox ESR on a page of one field, focused with the caret at the end of
// its text, on a new profile of its own in the folder that asks nothing
// first; its window shown and activated as a person's click would.
struct FirefoxPage {
  std::filesystem::path folder;
  std::optional<ChildProcess> process;
  std::string failure;

  FirefoxPage(const std::string& name, const std::string& field) {
    folder = std::filesystem::temp_directory_path() / ("velunor-firefox-" + name + "-" + std::to_string(::getpid()));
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
    auto started = ChildProcess::start({"firefox",
                                        {kFirefox, "--no-remote", "--new-instance", "--profile",
                                         (folder / "profile").string(), "file://" + (folder / "page.html").string()},
                                        desktop().childEnvironment(),
                                        desktop().logFor("firefox-" + name),
                                        {}});
    if (!started) {
      failure = started.error();
      return;
    }
    process.emplace(std::move(*started));
    auto user = testing::SessionUser::connect(desktop());
    if (!user) {
      failure = user.error();
      return;
    }
    if (!runUntilStarted([&] { return (*user)->activate(process->pid(), "") || process->hasExited(); }))
      failure = process->failure("showed no window");
  }
  ~FirefoxPage() {
    process.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  FirefoxPage(const FirefoxPage&) = delete;
  FirefoxPage& operator=(const FirefoxPage&) = delete;
};

class FirefoxPaste : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop().waylandDisplay().empty()) GTEST_SKIP() << "Firefox is started on an X11 session";
    if (!std::filesystem::exists(kFirefox)) GTEST_SKIP() << "no Firefox ESR (scripts/setup installs it)";
    queue_.poll();
  }

  VelunorPlatform::MainQueue queue_;
};

// Each kind of field the page offers, a textarea, a one-line field and an
// editable region, "Dear Sam," in it: with the paste not preferred the
// write is tried first, which the field answers and ignores; the paste
// follows and the words are in.
TEST_F(FirefoxPaste, AFieldThatRefusesTheWriteTakesThePasteThoughThePasteIsNotPreferred) {
  struct Field {
    std::string name;
    std::string html;
    VelunorCore::ElementRole role;
  };
  const Field fields[] = {
      {"textarea", "<textarea id=field rows=5>Dear Sam,</textarea>", VelunorCore::ElementRole::textArea},
      {"input", "<input id=field size=40 value='Dear Sam,'>", VelunorCore::ElementRole::textField},
      {"editable", "<div id=field contenteditable style='height: 5em'>Dear Sam,</div>",
       VelunorCore::ElementRole::textArea},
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
    ASSERT_TRUE(runUntil([&] { return road.backends->tree->selectedUTF16Range(*element) == UTF16Span{9, 9}; }));

    const auto admission = road.admitOnceAnswering();
    const auto* cleared = std::get_if<VelunorAgent::TargetAdmission::cleared>(&admission.value);
    ASSERT_NE(cleared, nullptr) << "the field was refused: " << refusalOf(admission);
    EXPECT_EQ(cleared->target.target.facts.insertion, VelunorCore::InsertionRoute::direct);
    const auto context = road.contexts->capture(cleared->target, VelunorAgent::RequestedOperation::insert,
                                                VelunorCore::ContextReach::full);
    const auto action = insertion(cleared->target, {9, 9}, " See you soon.");
    const auto execution = road.write(action, cleared->target, VelunorAgent::revalidationSnapshot(context));
    const auto* reported = std::get_if<VelunorCore::ActionExecution::reported>(&execution.value);
    ASSERT_NE(reported, nullptr) << "nothing was written";
    EXPECT_FALSE(std::holds_alternative<VelunorCore::ActionReport::failed>(reported->result.value))
        << "the write failed";
    EXPECT_TRUE(road.holds(*element, u"Dear Sam, See you soon."));
  }
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests

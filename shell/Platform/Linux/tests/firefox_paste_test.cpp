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

TEST(FirefoxPaste, AFieldThatRefusesTheWriteTakesThePasteThoughThePasteIsNotPreferred) {
  if (!desktop().waylandDisplay().empty()) GTEST_SKIP() << "Firefox is started on an X11 session";
  if (!std::filesystem::exists(kFirefox)) GTEST_SKIP() << "no Firefox ESR (scripts/setup installs it)";
  VelunorPlatform::MainQueue queue;
  queue.poll();
  DictationRoad road(queue, clipboardAllowed());
  ASSERT_TRUE(road.backends) << road.backends.error();
  ASSERT_TRUE(road.pasteboard) << "the clipboard";

  const auto folder = std::filesystem::temp_directory_path() / ("velunor-firefox-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "profile");
  // A new profile starts on the page, asking nothing first.
  std::ofstream(folder / "profile" / "user.js")
      << "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
         "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
         "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
         "user_pref(\"datareporting.policy.dataSubmissionPolicyBypassNotification\", true);\n"
         "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
         "user_pref(\"browser.tabs.warnOnClose\", false);\n";
  std::ofstream(folder / "page.html")
      << "<!DOCTYPE html><html><body><textarea id=field rows=5>Dear Sam,</textarea>"
         "<script>const field = document.getElementById('field'); field.focus();"
         "field.setSelectionRange(field.value.length, field.value.length);</script></body></html>";
  auto started = ChildProcess::start({"firefox",
                                      {kFirefox, "--no-remote", "--new-instance", "--profile",
                                       (folder / "profile").string(), "file://" + (folder / "page.html").string()},
                                      desktop().childEnvironment(),
                                      desktop().logFor("firefox"),
                                      {}});
  ASSERT_TRUE(started) << started.error();
  std::optional<ChildProcess> firefox(std::move(*started));
  auto user = testing::SessionUser::connect(desktop());
  ASSERT_TRUE(user) << user.error();
  ASSERT_TRUE(runUntil([&] { return (*user)->activate(firefox->pid(), "") || firefox->hasExited(); }))
      << firefox->failure("showed no window");
  const auto element = road.focusedTextArea(*firefox);
  ASSERT_TRUE(element) << firefox->failure("never focused its field as a text area");
  ASSERT_TRUE(runUntil([&] { return road.backends->tree->selectedUTF16Range(*element) == UTF16Span{9, 9}; }));

  const auto admission = road.admitOnceAnswering();
  const auto* cleared = std::get_if<VelunorAgent::TargetAdmission::cleared>(&admission.value);
  ASSERT_NE(cleared, nullptr) << "the textarea was refused: " << refusalOf(admission);
  // With the paste not preferred, the write is tried first.
  EXPECT_EQ(cleared->target.target.facts.insertion, VelunorCore::InsertionRoute::direct);
  const auto context = road.contexts->capture(cleared->target, VelunorAgent::RequestedOperation::insert,
                                              VelunorCore::ContextReach::full);
  const auto action = insertion(cleared->target, {9, 9}, " See you soon.");
  const auto execution = road.write(action, cleared->target, VelunorAgent::revalidationSnapshot(context));
  const auto* reported = std::get_if<VelunorCore::ActionExecution::reported>(&execution.value);
  ASSERT_NE(reported, nullptr) << "nothing was written";
  EXPECT_FALSE(std::holds_alternative<VelunorCore::ActionReport::failed>(reported->result.value)) << "the write failed";
  EXPECT_TRUE(road.holds(*element, u"Dear Sam, See you soon."));
  firefox.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests

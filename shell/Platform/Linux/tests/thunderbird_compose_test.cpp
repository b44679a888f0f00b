// The distribution's mail program, Thunderbird, writing a message in its
// HTML composer: the message body is a rich-text editor on the
// accessibility bus, and a dictated line break must start a new line there,
// as a person's Return does, not become a space.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Execution/Checks/revalidation.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "desktop.hpp"
#include "dictation_road.hpp"
#include "program_in_folder.hpp"
#include "x_window_pictures.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using VelunorAgent::UTF16Span;

constexpr const char* kThunderbird = "/usr/bin/thunderbird";

// Thunderbird on a profile of its own with one mail account (never
// reached: nothing is sent or fetched) and nothing asked at its start, its
// composer open on a new HTML message to someone, with a subject, so that
// the body has the keyboard.
struct Composer : ProgramInFolder {
  Composer() : ProgramInFolder("thunderbird") {
    std::filesystem::create_directories(folder / "profile");
    std::ofstream(folder / "profile" / "user.js")
        << "user_pref(\"mail.shell.checkDefaultClient\", false);\n"
           "user_pref(\"mail.provider.suppress_dialog_on_startup\", true);\n"
           "user_pref(\"mailnews.start_page.enabled\", false);\n"
           "user_pref(\"datareporting.policy.dataSubmissionPolicyBypassNotification\", true);\n"
           "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
           "user_pref(\"mail.accountmanager.accounts\", \"account2,account1\");\n"
           "user_pref(\"mail.accountmanager.defaultaccount\", \"account2\");\n"
           "user_pref(\"mail.accountmanager.localfoldersserver\", \"server1\");\n"
           "user_pref(\"mail.account.account1.server\", \"server1\");\n"
           "user_pref(\"mail.server.server1.type\", \"none\");\n"
           "user_pref(\"mail.server.server1.hostname\", \"Local Folders\");\n"
           "user_pref(\"mail.server.server1.userName\", \"nobody\");\n"
           "user_pref(\"mail.account.account2.server\", \"server2\");\n"
           "user_pref(\"mail.account.account2.identities\", \"id1\");\n"
           "user_pref(\"mail.server.server2.type\", \"pop3\");\n"
           "user_pref(\"mail.server.server2.hostname\", \"localhost\");\n"
           "user_pref(\"mail.server.server2.userName\", \"sam\");\n"
           "user_pref(\"mail.server.server2.login_at_startup\", false);\n"
           "user_pref(\"mail.server.server2.check_new_mail\", false);\n"
           "user_pref(\"mail.identity.id1.fullName\", \"Sam Person\");\n"
           "user_pref(\"mail.identity.id1.useremail\", \"sam@example.org\");\n"
           "user_pref(\"mail.identity.id1.compose_html\", true);\n"
           "user_pref(\"mail.identity.id1.valid\", true);\n";
    start("thunderbird",
          {kThunderbird, "--no-remote", "--profile", (folder / "profile").string(), "-compose",
           "to=alex@example.org,subject=Flowers,format=html"},
          desktop().childEnvironment(), "Write: Flowers - Thunderbird");
  }
};

class ThunderbirdCompose : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop().waylandDisplay().empty()) GTEST_SKIP() << "Thunderbird is started on an X11 session";
    if (!std::filesystem::exists(kThunderbird)) GTEST_SKIP() << "no Thunderbird (scripts/setup installs it)";
    queue_.poll();
  }

  VelunorPlatform::MainQueue queue_;
};

// "Dear Alex," typed into the body, then a dictation that says "new line"
// and the next sentence: the body shows two lines.
TEST_F(ThunderbirdCompose, ADictatedLineBreakInTheMessageBodyStartsANewLine) {
  DictationRoad road(queue_, clipboardAllowed());
  ASSERT_TRUE(road.backends) << road.backends.error();
  ASSERT_TRUE(road.pasteboard) << "the clipboard";
  Composer composer;
  ASSERT_TRUE(composer.failure.empty()) << composer.failure;
  const auto element = road.focusedTextArea(*composer.process, VelunorCore::ElementRole::webArea);
  ASSERT_TRUE(element) << composer.process->failure("never focused its message body");
  typeKeys("Dear Alex,");
  auto& tree = *road.backends->tree;
  ASSERT_TRUE(runUntil([&] {
    return tree.selectedUTF16Range(*element) == UTF16Span{10, 10};
  })) << "the typed words never showed: \""
      << VelunorAgent::utf8Repairing(tree.text(*element, {0, tree.characterCount(*element).value_or(0)}).value_or(u""))
      << "\"";
  const auto admission = road.admitOnceAnswering();
  const auto* cleared = std::get_if<VelunorAgent::TargetAdmission::cleared>(&admission.value);
  ASSERT_NE(cleared, nullptr) << "the message body was refused: " << refusalOf(admission);
  EXPECT_TRUE(cleared->target.target.facts.operations.readSurroundingText);
  const auto context = road.contexts->capture(cleared->target, VelunorAgent::RequestedOperation::insert,
                                              VelunorCore::ContextReach::full);
  EXPECT_EQ(context.before, "Dear Alex,");
  const auto action = insertion(cleared->target, {10, 10}, "\nThank you for the flowers.");
  const auto execution = road.write(action, cleared->target, VelunorAgent::revalidationSnapshot(context));
  EXPECT_TRUE(road.holds(*element, u"Dear Alex,\nThank you for the flowers."))
      << "the write reported " << reportOf(execution);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests

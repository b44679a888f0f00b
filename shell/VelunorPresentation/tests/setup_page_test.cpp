#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorPresentation/setup_section.hpp"
#include "VelunorPresentation/setup_window.hpp"
#include "page_fixture.hpp"
#include "setup_screens.hpp"

namespace VelunorPresentation::setup_page_test {
namespace {

using namespace Testing;

// The setup window's sign-in and profession pages, each written where the
// browser run of the view layer loads it and checked here by a strict parse.
class SetupPages : public ::testing::Test, protected PageFixture {
 protected:
  void page(const std::string& state, SetupScreenState shown, const std::vector<std::string>& texts) {
    screen_ = std::make_shared<HeldSetup>(std::move(shown));
    section_ = SetupSection::make(queue_, screen_, nullptr);
    writeChecked(
        "setup", state,
        [this] {
          return SetupWindow{section_, nullptr}.body();
        },
        {600, 600}, texts);
  }

  std::shared_ptr<HeldSetup> screen_;
  std::shared_ptr<SetupSection> section_;
};

TEST_F(SetupPages, Welcome) {
  page("welcome", signInState(welcome()),
       {"Welcome to Velunor", "Continue with Google", "Continue with Apple", "Continue with email",
        "By continuing you agree to the terms and the privacy notice.", "Privacy notice"});
}

TEST_F(SetupPages, EmailEntry) {
  page("email-focused", signInState(emailEntry()), {"What's your email?", "Send code", "Back"});
  page("email-typed", signInState(emailEntry("ada@example.com")), {"What's your email?"});
  auto noticed = emailEntry("ada@example");
  noticed.notice = setupNotice("That address doesn't look right.",
                               setupScreenControl("setup.signIn.tryAgain", "Try again",
                                                  signInIntent(SetupSignInIntent{SetupSignInIntent::tryAgain{}})));
  page("email-notice", signInState(noticed), {"That address doesn't look right.", "Try again"});
}

TEST_F(SetupPages, Code) {
  page("code-three", signInState(codeEntry("123")), {"Check your email", "1", "2", "3", "Send again"});
  page("code-complete", signInState(codeEntry("123456")), {"4", "5", "6"});
  auto disabled = codeEntry("123456", false);
  disabled.notice = setupNotice("Checking the code…");
  page("code-disabled", signInState(disabled), {"Checking the code…"});
}

TEST_F(SetupPages, EnrollingApprovalAndSignedOut) {
  auto enrolling = signIn(SetupSignInScreen::enrolling, "Adding this Mac", "This takes a moment.");
  enrolling.spinner = true;
  page("enrolling", signInState(enrolling), {"Adding this Mac", "This takes a moment."});
  auto approval = signIn(SetupSignInScreen::approval, "Add this Mac to your account?", "It can then dictate for you.");
  approval.controls = {
      setupScreenControl("setup.signIn.notNow", "Not now", signInIntent(SetupSignInIntent{SetupSignInIntent::notNow{}}),
                         ControlRole{ControlRole::quiet{}}),
      setupScreenControl("setup.signIn.addThisMac", "Add this Mac",
                         signInIntent(SetupSignInIntent{SetupSignInIntent::addThisDevice{}}),
                         ControlRole{ControlRole::primary{}})};
  page("approval", signInState(approval), {"Add this Mac to your account?", "Not now", "Add this Mac"});
  auto signedOut = signIn(SetupSignInScreen::signedOut, "You're signed out", "Sign in again to keep dictating.");
  signedOut.controls = {setupScreenControl("setup.signIn.signInAgain", "Sign in again",
                                           signInIntent(SetupSignInIntent{SetupSignInIntent::signInAgain{}}),
                                           ControlRole{ControlRole::primary{}})};
  page("signed-out", signInState(signedOut), {"You're signed out", "Sign in again"});
}

TEST_F(SetupPages, Profession) {
  page("profession-reading", professionState(professionPage(SetupProfessionScreen::reading)), {});
  auto choosing = professionPage();
  choosing.options = {
      professionOption("vet", "Vet", Profession::vet, ControlRole{ControlRole::choice{true}}),
      professionOption("medicalWriter", "Medical writer", Profession::medicalWriter,
                       ControlRole{ControlRole::choice{false}}),
      professionOption("socialWorker", "Social worker", Profession::socialWorker,
                       ControlRole{ControlRole::choice{false}}),
      professionOption("other", "Something else", Profession::other, ControlRole{ControlRole::choice{false}})};
  page("profession-choosing", professionState(choosing),
       {"What do you do?", "Vet", "Medical writer", "Continue", "Skip"});
  choosing.notice = setupNotice("We couldn't save your profession.",
                                setupScreenControl("setup.profession.retry", "Try again", choosing.options[0].intent));
  page("profession-notice", professionState(choosing), {"We couldn't save your profession.", "Try again"});
}

}  // namespace
}  // namespace VelunorPresentation::setup_page_test

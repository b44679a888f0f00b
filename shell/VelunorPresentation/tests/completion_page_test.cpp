#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPresentation/setup_section.hpp"
#include "VelunorPresentation/setup_window.hpp"
#include "completion_screens.hpp"
#include "page_fixture.hpp"

namespace VelunorPresentation::completion_page_test {
namespace {

using namespace Testing;
using Phase = FirstDictationPhase;

// The closing page of the setup window in its looks, each written where the
// browser run of the view layer loads it and checked here by a strict parse.
class CompletionPages : public ::testing::Test, protected PageFixture {
 protected:
  void page(const std::string& state, DonePage shown, const std::vector<std::string>& texts, std::string typed = {}) {
    screen_ = std::make_shared<HeldSetup>(doneState(std::move(shown)));
    section_ = SetupSection::make(queue_, screen_, nullptr);
    section_->setPracticeText(std::move(typed));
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

TEST_F(CompletionPages, CardsWithOneAndTwoKeyCaps) {
  page("done-one-cap", donePage(),
       {"You're all set", "Find Velunor in the menu bar", "Hold to talk", "fn", "Try it here", "Start using Velunor",
        "Settings"});
  page("done-two-caps", donePage({"Control", "Option"}), {"Control", "Option", "+"});
}

TEST_F(CompletionPages, ThePracticeBoxInEachPhase) {
  auto listening = donePage();
  listening.practice = practiceIn(Phase::listening);
  page("done-listening", listening, {"Listening…"});
  auto writing = donePage();
  writing.practice = practiceIn(Phase::writing, "Writing it down…");
  page("done-writing", writing, {"Writing it down…"}, "Hello from the");
  auto done = donePage();
  done.practice = practiceIn(Phase::done, "Done: 4 words");
  page("done-result", done, {"Done: 4 words"}, "Hello from the desk");
  page("done-typed", donePage(), {"Hold to talk"}, "Hello, typed by hand");
}

TEST_F(CompletionPages, TheNoticesInPlaceOfAndBelowTheBox) {
  auto hotkey = donePage();
  hotkey.hotkeyNotice =
      doneNotice("setup.done.hotkey", "Your key isn't working yet.",
                 setupScreenControl("setup.done.retryHotkey", "Try again", doneIntent(SetupDoneIntent::retryHotkey)));
  page("done-hotkey-notice", hotkey, {"Your key isn't working yet.", "Try again"});
  auto signIn = donePage();
  signIn.signInNotice = doneNotice("setup.done.signIn", "You're not signed in yet.");
  signIn.signInControls = {setupScreenControl("setup.done.signInLater", "Sign in later",
                                              doneIntent(SetupDoneIntent::tryInMail),
                                              ControlRole{ControlRole::quiet{}})};
  page("done-sign-in-notice", signIn, {"You're not signed in yet.", "Try it here", "Sign in later"});
}

}  // namespace
}  // namespace VelunorPresentation::completion_page_test

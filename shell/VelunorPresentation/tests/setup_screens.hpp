#pragma once

// The setup screen held by the test, for the states a core cannot be made
// to show on demand, and the records of its pages.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/settings_and_setup_screens_objects.hpp"
#include "held_screen.hpp"
#include "settings_screens.hpp"

namespace VelunorPresentation::Testing {

using namespace VelunorCore;

class HeldSetup final : public SetupScreenProtocol {
 public:
  explicit HeldSetup(SetupScreenState state) : held_(std::move(state)) {}

  void observe(const std::shared_ptr<ScreenObserver>& observer) const override { held_.observe(observer); }
  // The next scripted answer, then none.
  std::optional<std::shared_ptr<KeyRecordingScreen>> recordingSheet() const override {
    ++asked;
    if (answers.empty()) return std::nullopt;
    auto next = answers.front();
    answers.pop_front();
    if (!next) return std::nullopt;
    return next;
  }
  std::uint64_t revision() const override { return revision_; }
  void send(const SetupScreenIntent& intent) const override { held_.send(intent); }
  bool setupCompleted() const override {
    ++completedAsked;
    return completed;
  }
  SetupScreenState state() const override { return held_.state(); }

  void publish(SetupScreenState state) {
    held_.hold(std::move(state), ++revision_);
    held_.tell(revision_);
  }
  std::vector<SetupScreenIntent> sent() const { return held_.sent(); }

  mutable std::deque<std::shared_ptr<HeldSheet>> answers;
  mutable int asked = 0;
  bool completed = false;
  mutable int completedAsked = 0;

 private:
  mutable VelunorScreenSupport::Testing::HeldScreen<SetupScreenState, SetupScreenIntent> held_;
  std::uint64_t revision_ = 0;
};

inline SetupScreenState setupState(SetupPage page) { return SetupScreenState{std::move(page), std::nullopt}; }

inline SetupScreenState blankPage() { return setupState({SetupPage::blank{}}); }

inline SetupScreenState shortcutPage(std::optional<std::uint64_t> recording, std::string heading = "Choose your key") {
  ShortcutPage page{};
  page.heading = std::move(heading);
  page.recording = recording;
  return setupState({SetupPage::shortcut{std::move(page)}});
}

// The closing page, with a practice block of this field generation.
inline SetupScreenState closingPage(std::optional<std::uint64_t> generation, std::string heading = "You're all set") {
  DonePage page{};
  page.heading = std::move(heading);
  if (generation) {
    DonePractice practice{};
    practice.title = "Try it";
    practice.fieldGeneration = *generation;
    page.practice = practice;
  }
  return setupState({SetupPage::done{std::move(page)}});
}

inline SetupScreenIntent signInIntent(SetupSignInIntent intent) { return {SetupScreenIntent::signIn{intent}}; }

inline SetupScreenControl setupScreenControl(std::string id, std::string title, SetupScreenIntent intent,
                                             ControlRole role = ControlRole{ControlRole::secondary{}},
                                             bool cancels = false) {
  return SetupScreenControl{std::move(id), std::move(title), std::move(role), std::move(intent), true, false, cancels};
}

inline SetupScreenNotice setupNotice(std::string message, std::optional<SetupScreenControl> action = std::nullopt) {
  return SetupScreenNotice{"setup.signIn.notice", std::move(message), std::move(action)};
}

inline SignInPage signIn(SetupSignInScreen screen, std::string heading = "Sign in to Velunor",
                         std::string body = "Use the account you dictate with.") {
  SignInPage page{};
  page.screen = screen;
  page.heading = std::move(heading);
  page.body = std::move(body);
  return page;
}

inline SignInPage welcome(bool foot = true) {
  auto page = signIn(SetupSignInScreen::welcome, "Welcome to Velunor", "Speak, and your words appear where you type.");
  const auto browser = [](BrowserProvider provider) {
    return signInIntent(SetupSignInIntent{SetupSignInIntent::browser{BrowserRoute{BrowserRoute::social{provider}}}});
  };
  page.controls = {setupScreenControl("setup.signIn.google", "Continue with Google", browser(BrowserProvider::google)),
                   setupScreenControl("setup.signIn.apple", "Continue with Apple", browser(BrowserProvider::apple)),
                   setupScreenControl("setup.signIn.email", "Continue with email",
                                      signInIntent(SetupSignInIntent{SetupSignInIntent::chooseEmail{}}),
                                      ControlRole{ControlRole::primary{}})};
  if (foot) {
    page.terms = "By continuing you agree to the terms and the privacy notice.";
    page.privacyNotice = setupScreenControl("setup.signIn.privacyNotice", "Privacy notice",
                                            signInIntent(SetupSignInIntent{SetupSignInIntent::privacyNotice{}}),
                                            ControlRole{ControlRole::quiet{}});
  }
  return page;
}

inline SignInPage emailEntry(std::string text = {}, bool enabled = true) {
  auto page = signIn(SetupSignInScreen::emailEntry, "What's your email?", "We'll send you a code to sign in.");
  page.address = AddressField{"Email address", "you@example.com", std::move(text), enabled};
  page.controls = {
      setupScreenControl("setup.signIn.back", "Back", signInIntent(SetupSignInIntent{SetupSignInIntent::back{}}),
                         ControlRole{ControlRole::quiet{}}, true),
      setupScreenControl("setup.signIn.sendCode", "Send code",
                         signInIntent(SetupSignInIntent{SetupSignInIntent::sendCode{}}),
                         ControlRole{ControlRole::primary{}})};
  return page;
}

inline SignInPage codeEntry(std::string digits, bool enabled = true, std::uint32_t length = 6) {
  auto page = signIn(SetupSignInScreen::code, "Check your email", "Enter the code we sent to ada@example.com.");
  page.code = CodeField{"Verification code", std::move(digits), length, enabled};
  page.controls = {setupScreenControl("setup.signIn.useDifferentAddress", "Use a different email",
                                      signInIntent(SetupSignInIntent{SetupSignInIntent::useDifferentAddress{}}),
                                      ControlRole{ControlRole::quiet{}}),
                   setupScreenControl("setup.signIn.sendAgain", "Send again",
                                      signInIntent(SetupSignInIntent{SetupSignInIntent::sendAgain{}}))};
  return page;
}

inline SetupScreenState signInState(SignInPage page) { return setupState({SetupPage::signIn{std::move(page)}}); }

inline SetupScreenControl professionOption(std::string id, std::string title, Profession profession, ControlRole role) {
  return setupScreenControl(
      "setup.profession." + id, std::move(title),
      {SetupScreenIntent::profession{SetupProfessionIntent{SetupProfessionIntent::choose{profession}}}},
      std::move(role));
}

inline ProfessionPage professionPage(SetupProfessionScreen screen = SetupProfessionScreen::choose) {
  ProfessionPage page{};
  page.screen = screen;
  page.heading = "What do you do?";
  page.body = "Velunor learns the words of your work.";
  const auto continue_ =
      SetupScreenIntent{SetupScreenIntent::profession{SetupProfessionIntent{SetupProfessionIntent::continue_{}}}};
  const auto skip =
      SetupScreenIntent{SetupScreenIntent::profession{SetupProfessionIntent{SetupProfessionIntent::skip{}}}};
  page.controls = {
      setupScreenControl("setup.profession.skip", "Skip", skip, ControlRole{ControlRole::quiet{}}),
      setupScreenControl("setup.profession.continue", "Continue", continue_, ControlRole{ControlRole::primary{}})};
  return page;
}

inline SetupScreenState professionState(ProfessionPage page) {
  return setupState({SetupPage::profession{std::move(page)}});
}

}  // namespace VelunorPresentation::Testing

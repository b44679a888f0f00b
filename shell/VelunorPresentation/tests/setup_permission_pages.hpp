#pragma once

// The records of the setup window's microphone, accessibility and privacy
// pages, as a core would fill them, for the held setup screen.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "setup_screens.hpp"

namespace VelunorPresentation::Testing {

inline SetupScreenIntent microphoneIntent(SetupMicrophoneIntent intent) {
  return {SetupScreenIntent::microphone{intent}};
}
inline SetupScreenIntent accessibilityIntent(SetupAccessibilityIntent intent) {
  return {SetupScreenIntent::accessibility{intent}};
}
inline SetupScreenIntent privacyIntent(SetupPrivacyIntent intent) {
  return {SetupScreenIntent::privacy{std::move(intent)}};
}

inline SetupScreenNotice pageNotice(std::string id, std::string message,
                                    std::optional<SetupScreenControl> action = std::nullopt) {
  return SetupScreenNotice{std::move(id), std::move(message), std::move(action)};
}

// The asking screen; the other screens change what differs.
inline MicrophonePage microphonePage(SetupMicrophoneScreen screen = SetupMicrophoneScreen::ask) {
  MicrophonePage page{};
  page.screen = screen;
  page.heading = "Let Velunor hear you";
  page.body = "Velunor listens only while you hold your key.";
  // What the page never shows, filled so that showing it would be seen.
  page.steps = {PermissionLine{"Choose Privacy & Security", "Then Microphone", true}};
  page.lines = {"Your voice is never stored."};
  page.footnote = "You can change this later in System Settings.";
  switch (screen) {
    case SetupMicrophoneScreen::ask:
      page.controls = {
          setupScreenControl("setup.microphone.quit", "Quit", microphoneIntent(SetupMicrophoneIntent::quit),
                             ControlRole{ControlRole::quiet{}}, true),
          setupScreenControl("setup.microphone.allow", "Allow microphone",
                             microphoneIntent(SetupMicrophoneIntent::allow), ControlRole{ControlRole::primary{}})};
      break;
    case SetupMicrophoneScreen::granted:
      page.heading = "Velunor can hear you";
      page.rows = true;
      page.announcement = "Microphone allowed.";
      page.controls = {setupScreenControl("setup.microphone.continue", "Continue",
                                          microphoneIntent(SetupMicrophoneIntent::continueSetup),
                                          ControlRole{ControlRole::primary{}})};
      break;
    case SetupMicrophoneScreen::denied:
    case SetupMicrophoneScreen::restricted:
      page.heading = "Velunor can't hear you";
      page.announcement = "Microphone access is off.";
      page.controls = {
          setupScreenControl("setup.microphone.quit", "Quit", microphoneIntent(SetupMicrophoneIntent::quit),
                             ControlRole{ControlRole::quiet{}}, true),
          setupScreenControl("setup.microphone.openSettings", "Open System Settings",
                             microphoneIntent(SetupMicrophoneIntent::openSettings),
                             ControlRole{ControlRole::primary{}})};
      break;
  }
  return page;
}

inline SetupScreenNotice microphoneNotice(std::string message, bool action = true) {
  std::optional<SetupScreenControl> retry;
  if (action) {
    retry = setupScreenControl("setup.microphone.notice.tryAgain", "Try again",
                               microphoneIntent(SetupMicrophoneIntent::tryAgain));
  }
  return pageNotice("setup.microphone.notice", std::move(message), std::move(retry));
}

inline SetupScreenState microphoneState(MicrophonePage page) {
  return setupState({SetupPage::microphone{std::move(page)}});
}

inline AccessibilityPage accessibilityPage(SetupAccessibilityScreen screen = SetupAccessibilityScreen::explain) {
  AccessibilityPage page{};
  page.screen = screen;
  page.heading =
      screen == SetupAccessibilityScreen::explain ? "Let Velunor type for you" : "Turn on Velunor in the list";
  page.body = screen == SetupAccessibilityScreen::explain
                  ? "Velunor needs Accessibility access to put your words in place."
                  : "Find Velunor under Accessibility and switch it on.";
  page.lines = {PermissionLine{"Read the field you type in", "So your words go where the cursor is.", true},
                PermissionLine{"Type your words for you", "Exactly what you dictated, nothing more.", true},
                PermissionLine{"Read your screen or keystrokes", "Velunor never watches what you do.", false}};
  page.appName = "Velunor";
  page.waiting = "Waiting for access…";
  page.controls = {
      setupScreenControl("setup.accessibility.later", "Later", accessibilityIntent(SetupAccessibilityIntent::later),
                         ControlRole{ControlRole::quiet{}}, true),
      setupScreenControl("setup.accessibility.openSettings", "Open System Settings",
                         accessibilityIntent(SetupAccessibilityIntent::openSettings),
                         ControlRole{ControlRole::primary{}})};
  return page;
}

inline SetupScreenNotice accessibilityNotice(std::string message, bool action = true) {
  std::optional<SetupScreenControl> retry;
  if (action) {
    retry = setupScreenControl("setup.accessibility.notice.tryAgain", "Try again",
                               accessibilityIntent(SetupAccessibilityIntent::tryAgain));
  }
  return pageNotice("setup.accessibility.notice", std::move(message), std::move(retry));
}

inline SetupScreenState accessibilityState(AccessibilityPage page) {
  return setupState({SetupPage::accessibility{std::move(page)}});
}

inline SetupScreenToggle privacyToggle(std::string id, std::string label, bool on, SetupScreenIntent turnOn,
                                       SetupScreenIntent turnOff, bool busy = false) {
  return SetupScreenToggle{"setup.privacy." + id, std::move(label),  "Change it any time in Settings.", on, true, busy,
                           std::move(turnOn),     std::move(turnOff)};
}

// Three switches, the clipboard's busy, and the finishing button.
inline PrivacyPage privacyPage() {
  PrivacyPage page{};
  page.heading = "Your voice stays yours";
  page.facts = {"Velunor turns your voice into text and keeps neither.", "Nothing you say is used to train anything.",
                "You decide below what else Velunor may use."};
  const auto set = [](auto on) { return privacyIntent(SetupPrivacyIntent{on}); };
  page.toggles = {
      privacyToggle("context", "Use the app you dictate into", true, set(SetupPrivacyIntent::setContext{true}),
                    set(SetupPrivacyIntent::setContext{false})),
      privacyToggle("clipboard", "Keep the last dictation on the clipboard", false,
                    set(SetupPrivacyIntent::setClipboard{true}), set(SetupPrivacyIntent::setClipboard{false}), true),
      privacyToggle("reliability", "Send reliability reports", false, set(SetupPrivacyIntent::setReliability{true}),
                    set(SetupPrivacyIntent::setReliability{false}))};
  page.controls = {setupScreenControl("setup.privacy.finish", "Finish",
                                      privacyIntent(SetupPrivacyIntent{SetupPrivacyIntent::finish{}}),
                                      ControlRole{ControlRole::primary{}})};
  return page;
}

inline SetupScreenNotice privacyNotice(std::string message, bool action = true) {
  std::optional<SetupScreenControl> retry;
  if (action) {
    retry = setupScreenControl("setup.privacy.notice.tryAgain", "Try again",
                               privacyIntent(SetupPrivacyIntent{SetupPrivacyIntent::tryAgain{}}));
  }
  return pageNotice("setup.privacy.notice", std::move(message), std::move(retry));
}

inline SetupScreenState privacyState(PrivacyPage page) { return setupState({SetupPage::privacy{std::move(page)}}); }

}  // namespace VelunorPresentation::Testing

#pragma once

// The closing page of the setup screen as the core makes it, for the tests
// of the completion page and the practice box.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit_intent.hpp"
#include "setup_screens.hpp"

namespace VelunorPresentation::Testing {

inline SetupScreenIntent doneIntent(SetupDoneIntent intent) { return {SetupScreenIntent::done{intent}}; }
inline SetupScreenIntent firstDictationIntent(SetupFirstDictationIntent intent) {
  return {SetupScreenIntent::firstDictation{intent}};
}

inline SetupScreenNotice doneNotice(std::string id, std::string message,
                                    std::optional<SetupScreenControl> action = std::nullopt) {
  return SetupScreenNotice{std::move(id), std::move(message), std::move(action)};
}

inline DonePractice practiceIn(FirstDictationPhase phase, std::optional<std::string> status = std::nullopt,
                               std::uint64_t generation = 1) {
  DonePractice practice{};
  practice.phase = phase;
  practice.title = "Try it here";
  practice.hint = {plain("Hold "), key("fn"), plain(" and say something.")};
  practice.listening = "Listening…";
  practice.fieldLabel = "Practice dictation";
  practice.fieldGeneration = generation;
  practice.status = std::move(status);
  return practice;
}

inline const SetupScreenControl doneSettings =
    setupScreenControl("setup.done.openSettings", "Settings", doneIntent(SetupDoneIntent::openSettings),
                       ControlRole{ControlRole::quiet{}});
inline const SetupScreenControl doneStart =
    setupScreenControl("setup.done.startUsing", "Start using Velunor", doneIntent(SetupDoneIntent::startUsing),
                       ControlRole{ControlRole::primary{}});

// Both cards, one key, the practice box ready, Settings and Start.
inline DonePage donePage(std::vector<std::string> keyCaps = {"fn"}) {
  DonePage page{};
  page.heading = "You're all set";
  page.body = {plain("Hold "), key("fn"), plain(" wherever you type.")};
  page.badge = "Setup complete";
  page.cards = {
      DoneCard{DoneCardKind::menuBar, "Find Velunor in the menu bar", "Click the icon for settings and help."},
      DoneCard{DoneCardKind::holdToTalk, "Hold to talk", "Hold the key, speak, and let go."}};
  page.keyCaps = std::move(keyCaps);
  page.practice = practiceIn(FirstDictationPhase::ready);
  page.controls = {doneSettings, doneStart};
  return page;
}

inline SetupScreenState doneState(DonePage page) { return setupState({SetupPage::done{std::move(page)}}); }

}  // namespace VelunorPresentation::Testing

#pragma once

// The settings sections as a core fills them in, each with nothing optional
// unless the test adds it, for the panes' tests and pages.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorPlatform/Views/Runtime/element.hpp"
#include "settings_screens.hpp"

namespace VelunorPresentation::Testing {

inline SettingsToggle settingsToggle(std::string id, std::string label, SettingsIntent on, SettingsIntent off,
                                     bool isOn = false, std::optional<std::string> hint = std::nullopt) {
  return SettingsToggle{std::move(id), std::move(label), std::move(hint), isOn, true,
                        false,         std::move(on),    std::move(off)};
}

inline SettingsChoice settingsChoice(std::string id, std::string label, std::vector<ChoiceOption> options,
                                     std::optional<std::string> placeholder = std::nullopt) {
  return SettingsChoice{std::move(id), std::move(label),      std::nullopt, std::move(options), true,
                        false,         std::move(placeholder)};
}

inline GeneralSettings generalSettings() {
  return GeneralSettings{settingsToggle("settings.general.login", "Start at login", {SettingsIntent::loginItem{true}},
                                        {SettingsIntent::loginItem{false}}),
                         std::nullopt,
                         std::nullopt,
                         std::nullopt,
                         std::nullopt,
                         settingsToggle("settings.general.sounds", "Dictation sounds", {SettingsIntent::sounds{true}},
                                        {SettingsIntent::sounds{false}}, true),
                         "The bar",
                         settingsChoice("settings.general.position", "Position",
                                        {{"Bottom", {SettingsIntent::position{BarEdge::bottom}}, true},
                                         {"Top", {SettingsIntent::position{BarEdge::top}}, false}}),
                         settingsToggle("settings.general.showsWords", "Show words as you speak",
                                        {SettingsIntent::showsWords{true}}, {SettingsIntent::showsWords{false}}, true),
                         settingsToggle("settings.general.hidesWhenIdle", "Hide when idle",
                                        {SettingsIntent::hidesWhenIdle{true}}, {SettingsIntent::hidesWhenIdle{false}}),
                         std::nullopt};
}

inline SettingsChoice localeChoice(std::optional<std::string> placeholder = std::nullopt) {
  return settingsChoice("settings.general.locale", "Language",
                        {{"British English", {SettingsIntent::locale{Locale::britishEnglish}}, !placeholder},
                         {"American English", {SettingsIntent::locale{Locale::americanEnglish}}, false}},
                        std::move(placeholder));
}

inline SettingsToggle updatesToggle() {
  return settingsToggle("settings.general.updates", "Install updates automatically",
                        {SettingsIntent::automaticUpdates{true}}, {SettingsIntent::automaticUpdates{false}});
}

inline MicrophoneSettings microphoneSettings() {
  return MicrophoneSettings{settingsToggle("settings.microphone.switchBack", "Switch back to the built-in microphone",
                                           {SettingsIntent::switchBack{true}}, {SettingsIntent::switchBack{false}}),
                            true};
}

inline SettingsChoice professionChoice(std::optional<std::string> placeholder = std::nullopt) {
  return settingsChoice("settings.profession.choice", "Profession",
                        {{"Vet", {SettingsIntent::profession{Profession::vet}}, !placeholder},
                         {"Medical writer", {SettingsIntent::profession{Profession::medicalWriter}}, false},
                         {"Other", {SettingsIntent::profession{Profession::other}}, false}},
                        std::move(placeholder));
}

inline ProfessionSettings professionSettings() {
  return ProfessionSettings{
      professionChoice(),
      settingsToggle("settings.profession.wordList", "Use the vet word list",
                     {SettingsIntent::professionWordList{true}}, {SettingsIntent::professionWordList{false}}, true),
      settingsControl("settings.profession.ownWords", "Add your own words", {SettingsIntent::openDictionary{}}),
      std::nullopt, std::nullopt};
}

inline const SettingsControl& tryAgain() {
  static const SettingsControl control =
      settingsControl("settings.account.tryAgain", "Try again", {SettingsIntent::accountTryAgain{}});
  return control;
}

inline SettingsToggle writingSwitch(WritingSwitch which, std::string id, std::string label, bool on = true) {
  return settingsToggle(std::move(id), std::move(label), {SettingsIntent::writing{which, true}},
                        {SettingsIntent::writing{which, false}}, on);
}

// Loaded: a default tone, two switches and the swearing choice.
inline WritingStyleSettings writingStyle() {
  return WritingStyleSettings{
      false,
      settingsChoice("settings.writingStyle.tone", "Default tone",
                     {{"Formal", {SettingsIntent::defaultTone{SelectableWritingTone::formal}}, true},
                      {"Casual", {SettingsIntent::defaultTone{SelectableWritingTone::casual}}, false}}),
      {writingSwitch(WritingSwitch::removeDisfluencies, "settings.writingStyle.disfluencies", "Remove filler words"),
       writingSwitch(WritingSwitch::addPunctuation, "settings.writingStyle.punctuation", "Add punctuation")},
      settingsChoice("settings.writingStyle.swearing", "Swearing",
                     {{"Leave", {SettingsIntent::profanity{ProfanityHandling::leave}}, true},
                      {"Soften", {SettingsIntent::profanity{ProfanityHandling::soften}}, false}}),
      std::nullopt,
      std::nullopt,
      {}};
}

// While the core reads the account: nothing to show yet.
inline WritingStyleSettings writingStyleLoading() {
  return WritingStyleSettings{true, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, {}};
}

inline AppSettingsRow appRow(std::string app, std::string name, std::optional<AppStyle> selected = AppStyle::formal) {
  std::vector<ChoiceOption> options;
  for (const auto& [title, style] : std::vector<std::pair<std::string, AppStyle>>{
           {"Formal", AppStyle::formal}, {"Casual", AppStyle::casual}, {"Off", AppStyle::off}}) {
    options.push_back({title, {SettingsIntent::appStyle{app, style}}, selected == style});
  }
  return AppSettingsRow{
      app,
      name,
      std::nullopt,
      SettingsChoice{"settings.apps.style." + app, "Style for " + name, std::nullopt, std::move(options), true, false,
                     std::nullopt},
      {SettingsIntent::removeApp{app}},
      "Remove",
      settingsToggle("settings.apps.context." + app, "Send nearby text from " + name,
                     {SettingsIntent::appContext{app, true}}, {SettingsIntent::appContext{app, false}}, true),
      false,
      false};
}

inline AppsSettings appsSettings(std::vector<AppSettingsRow> rows) {
  return AppsSettings{
      false,           "Add an app", "Give an app a style of its own.",
      std::move(rows), std::nullopt, settingsControl("settings.apps.choose", "Choose…", {SettingsIntent::chooseApp{}}),
      std::nullopt,    std::nullopt, std::nullopt};
}

inline SettingsControl compatibility() {
  return settingsControl("settings.apps.compatibility", "Which apps work with Velunor",
                         {SettingsIntent::compatibility{}}, ControlRole{ControlRole::quiet{}});
}

// The voice card and the two switches every privacy pane has.
inline PrivacySettings privacySettings() {
  return PrivacySettings{
      "What happens to your voice",
      "Your audio goes to Velunor's servers to be written out.",
      "It is not kept once the text is back.",
      "Notes about you stay in your account.",
      false,
      std::nullopt,
      settingsToggle("settings.privacy.clipboard", "Use the clipboard when typing fails",
                     {SettingsIntent::clipboard{true}}, {SettingsIntent::clipboard{false}}, true),
      settingsToggle("settings.privacy.preferClipboard", "Prefer the clipboard",
                     {SettingsIntent::preferClipboard{true}}, {SettingsIntent::preferClipboard{false}}),
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt};
}

inline SettingsToggle contextToggle() {
  return settingsToggle("settings.privacy.context", "Send nearby text", {SettingsIntent::context{true}},
                        {SettingsIntent::context{false}}, true);
}
inline SettingsToggle reliabilityToggle() {
  return settingsToggle("settings.privacy.reliability", "Send reliability reports", {SettingsIntent::reliability{true}},
                        {SettingsIntent::reliability{false}});
}
inline SettingsControl privacyNotice() {
  return settingsControl("settings.privacy.noticeLink", "Read the privacy notice", {SettingsIntent::privacyNotice{}},
                         ControlRole{ControlRole::quiet{}});
}

}  // namespace VelunorPresentation::Testing

namespace VelunorPresentation::Testing {

// Every section filled in, the given pane selected.
inline SettingsState everyPane(SettingsPane selection) {
  auto state = settingsState();
  state.selection = selection;
  state.general = generalSettings();
  state.profession = professionSettings();
  state.microphone = microphoneSettings();
  state.writingStyle = writingStyle();
  state.apps = appsSettings({appRow("com.example.mail", "Mail")});
  state.privacy = privacySettings();
  return state;
}

// The kinds of an element's children, in order.
inline std::vector<VelunorPlatform::Views::NodeKind> childKinds(const VelunorPlatform::Views::Element& element) {
  std::vector<VelunorPlatform::Views::NodeKind> out;
  for (const auto& child : element.children) out.push_back(child.node.kind);
  return out;
}

// What a part of a pane shows under the gap it keeps above: a card with a
// look of its own keeps the gap outside, in a stack around it.
inline const VelunorPlatform::Views::Element& shownPart(const VelunorPlatform::Views::Element& part) {
  const bool wrapper = part.node.kind == VelunorPlatform::Views::NodeKind::vstack && part.children.size() == 1 &&
                       part.node.modifiers.padding && !part.node.modifiers.background;
  return wrapper ? part.children.front() : part;
}

// The space a part of a pane keeps above it.
inline double gapAbove(const VelunorPlatform::Views::Element& part) {
  const auto& padding = part.node.modifiers.padding;
  return padding ? padding->top : 0;
}

}  // namespace VelunorPresentation::Testing

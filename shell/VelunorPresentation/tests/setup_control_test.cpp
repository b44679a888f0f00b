#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelunorPresentation/setup_control.hpp"
#include "kit_intent.hpp"

namespace VelunorPresentation {
namespace {

using VelunorCore::ControlRole;

static_assert(SetupIntent<Testing::KitIntent>);
static_assert(SetupIntent<VelunorCore::SettingsIntent>);
static_assert(!SetupIntent<int>);

TEST(SetupControl, EveryCoreRoleMapsCaseForCase) {
  const std::vector<std::pair<ControlRole, SetupControlRole>> cases = {
      {{ControlRole::primary{}}, {SetupControlRole::primary{}}},
      {{ControlRole::secondary{}}, {SetupControlRole::secondary{}}},
      {{ControlRole::quiet{}}, {SetupControlRole::quiet{}}},
      {{ControlRole::choice{true}}, {SetupControlRole::choice{true}}},
      {{ControlRole::choice{false}}, {SetupControlRole::choice{false}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(setupRole(cases[i].first), cases[i].second) << i;
    EXPECT_FALSE(setupRole(cases[i].first).is<SetupControlRole::option>()) << i;  // the core has no option rows
  }
  EXPECT_NE((SetupControlRole{SetupControlRole::choice{true}}), (SetupControlRole{SetupControlRole::option{true}}));
}

TEST(SetupControl, EachCoreControlRecordConvertsFieldByField) {
  const VelunorCore::MicrophoneInputControl microphone{
      "mic.retry", "Try again", {ControlRole::secondary{}}, {VelunorCore::MicrophoneInputsIntent::tryAgain{}},
      false,       true};
  const auto fromMicrophone = setupControl(microphone);
  EXPECT_EQ(fromMicrophone,
            (SetupControl<VelunorCore::MicrophoneInputsIntent>{
                "mic.retry", "Try again", {SetupControlRole::secondary{}}, microphone.intent, false, true}));

  const VelunorCore::ProblemReportControl report{
      "report.cancel", "Cancel", {ControlRole::quiet{}}, {VelunorCore::ProblemReportIntent::cancel{}}, true, false};
  const auto fromReport = setupControl(report);
  EXPECT_EQ(fromReport.role, (SetupControlRole{SetupControlRole::quiet{}}));
  EXPECT_TRUE(isCancel(fromReport.intent));
  EXPECT_FALSE(isCancel(VelunorCore::ProblemReportIntent{VelunorCore::ProblemReportIntent::opened{}}));
  EXPECT_TRUE(isCancel(VelunorCore::ProblemReportIntent{VelunorCore::ProblemReportIntent::back{}}));

  const VelunorCore::SettingsControl settings{
      "settings.pane",
      "Shortcuts",
      {ControlRole::choice{true}},
      {VelunorCore::SettingsIntent::select{VelunorCore::SettingsPane::shortcuts}},
      true,
      false};
  const auto fromSettings = setupControl(settings);
  EXPECT_EQ(fromSettings.role, (SetupControlRole{SetupControlRole::choice{true}}));
  EXPECT_EQ(fromSettings.intent, settings.intent);
  EXPECT_FALSE(isCancel(fromSettings.intent));
}

TEST(SetupControl, ToggleRecordsConvertWithAnAbsentHintAsEmpty) {
  using VelunorCore::SettingsIntent;
  const VelunorCore::SettingsToggle withoutHint{"settings.sound",
                                                "Sounds",
                                                std::nullopt,
                                                true,
                                                false,
                                                true,
                                                {SettingsIntent::showing{true}},
                                                {SettingsIntent::showing{false}}};
  EXPECT_EQ(setupToggle(withoutHint), (SetupToggle<SettingsIntent>{"settings.sound",
                                                                   "Sounds",
                                                                   "",
                                                                   true,
                                                                   false,
                                                                   true,
                                                                   {SettingsIntent::showing{true}},
                                                                   {SettingsIntent::showing{false}}}));
  VelunorCore::SettingsToggle withHint = withoutHint;
  withHint.hint = "Play a sound";
  EXPECT_EQ(setupToggle(withHint).hint, "Play a sound");

  using VelunorCore::ProblemReportIntent;
  const VelunorCore::ProblemReportToggle report{"report.logs",
                                                "Include logs",
                                                "Helps us",
                                                false,
                                                true,
                                                false,
                                                {ProblemReportIntent::includeDiagnostics{true}},
                                                {ProblemReportIntent::includeDiagnostics{false}}};
  const auto toggle = setupToggle(report);
  EXPECT_EQ(toggle.hint, "Helps us");
  EXPECT_EQ(toggle.turnOn, report.turnOn);
  EXPECT_EQ(toggle.turnOff, report.turnOff);
}

TEST(SetupControl, ControlsWithOneIdAndDifferentTitlesDiffer) {
  using Control = SetupControl<Testing::KitIntent>;
  const Control a{"same", "One", {SetupControlRole::primary{}}, {"go"}, true, false};
  Control b = a;
  b.title = "Two";
  EXPECT_NE(a, b);
  EXPECT_EQ(a.id, b.id);
}

}  // namespace
}  // namespace VelunorPresentation

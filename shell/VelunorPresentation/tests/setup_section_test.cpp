#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/State/observable.hpp"
#include "VelunorPresentation/setup_action.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "setup_screens.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::setup_section_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;

// The section over a setup screen the test holds, whose recording sheet
// answers what the test scripts.
class SetupSectionTest : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  std::shared_ptr<SetupSection> made(SetupScreenState first) {
    screen = std::make_shared<HeldSetup>(std::move(first));
    section = SetupSection::make(queue_, screen, nullptr);
    settle();
    return section;
  }
  void publish(SetupScreenState state) {
    screen->publish(std::move(state));
    settle();
  }
  void settle() {
    while (queue_.poll() > 0) {
    }
  }
  std::shared_ptr<HeldSheet> sheetOfTheCore() {
    auto sheet = std::make_shared<HeldSheet>(sheetState());
    screen->answers.push_back(sheet);
    return sheet;
  }

  std::shared_ptr<HeldSetup> screen;
  std::shared_ptr<SetupSection> section;
};

TEST_F(SetupSectionTest, ASectionMadeDuringARecordingHasItsSheetAtOnce) {
  screen = std::make_shared<HeldSetup>(shortcutPage(7));
  const auto core = std::make_shared<HeldSheet>(sheetState({"fn"}));
  screen->answers.push_back(core);
  section = SetupSection::make(queue_, screen, nullptr);
  ASSERT_NE(section->sheet(), nullptr) << "followed inside the constructor";
  EXPECT_EQ(section->sheet()->state().caps, std::vector<std::string>{"fn"});
  section->sheet()->send(KeyRecordingIntent::cancel);
  EXPECT_EQ(core->sent(), std::vector<KeyRecordingIntent>{KeyRecordingIntent::cancel});
}

TEST_F(SetupSectionTest, TheSheetFollowsTheRecordingIdOfTheShortcutPage) {
  made(shortcutPage(std::nullopt));
  EXPECT_EQ(section->sheet(), nullptr);
  EXPECT_EQ(screen->asked, 0);

  sheetOfTheCore();
  publish(shortcutPage(1));
  const auto first = section->sheet();
  ASSERT_NE(first, nullptr);
  // The same id keeps the store and asks the core for nothing.
  sheetOfTheCore();
  publish(shortcutPage(1, "Press a key"));
  EXPECT_EQ(section->sheet(), first);
  EXPECT_EQ(screen->asked, 1);
  // Another id: a store of its own.
  publish(shortcutPage(2));
  ASSERT_NE(section->sheet(), nullptr);
  EXPECT_NE(section->sheet(), first);
  EXPECT_EQ(screen->asked, 2);
  // No id: gone.
  publish(shortcutPage(std::nullopt));
  EXPECT_EQ(section->sheet(), nullptr);
  EXPECT_EQ(screen->asked, 2);
}

TEST_F(SetupSectionTest, NoSheetFromTheCoreIsNotAskedForAgainForTheSameId) {
  made(shortcutPage(std::nullopt));
  screen->answers = {nullptr};
  publish(shortcutPage(4));
  EXPECT_EQ(section->sheet(), nullptr);
  sheetOfTheCore();
  publish(shortcutPage(4, "Press a key"));
  publish(shortcutPage(4, "Still listening"));
  EXPECT_EQ(section->sheet(), nullptr);
  EXPECT_EQ(screen->asked, 1);
  // A new id asks again.
  publish(shortcutPage(5));
  EXPECT_NE(section->sheet(), nullptr);
  EXPECT_EQ(screen->asked, 2);
}

TEST_F(SetupSectionTest, LeavingTheShortcutPageDropsTheSheetAndTheIdWithIt) {
  made(shortcutPage(std::nullopt));
  sheetOfTheCore();
  publish(shortcutPage(3));
  ASSERT_NE(section->sheet(), nullptr);
  publish(blankPage());
  EXPECT_EQ(section->sheet(), nullptr);
  // Coming back with the same id is a recording the section has not seen.
  sheetOfTheCore();
  publish(shortcutPage(3));
  EXPECT_NE(section->sheet(), nullptr);
  EXPECT_EQ(screen->asked, 2);
}

TEST_F(SetupSectionTest, ThePracticeTextLivesWhileTheClosingPageKeepsItsFieldGeneration) {
  struct Step {
    const char* what;
    SetupScreenState state;
    const char* typedBefore;  // written just before the state arrives
    const char* after;
  };
  const std::vector<Step> steps{
      {"the first practice field starts empty", closingPage(1), nullptr, ""},
      {"typing survives a change with the same generation", closingPage(1, "Almost there"), "hello", "hello"},
      {"a new generation empties it", closingPage(2), nullptr, ""},
      {"so does another page", shortcutPage(std::nullopt), "typed", ""},
      {"the same generation again is no new field", closingPage(2), "again", "again"},
      {"a closing page without practice empties it", closingPage(std::nullopt), nullptr, ""},
      {"and the generation is still remembered", closingPage(2, "Back"), "kept", "kept"},
      {"the blank page empties it", blankPage(), nullptr, ""},
  };
  made(blankPage());
  for (const auto& step : steps) {
    if (step.typedBefore) section->setPracticeText(step.typedBefore);
    publish(step.state);
    EXPECT_EQ(section->practiceText(), step.after) << step.what;
  }
}

TEST_F(SetupSectionTest, OnlyARealChangeOfTheTextOrTheSheetWakesItsReaders) {
  made(closingPage(1));
  int heard = 0;
  auto watch = Views::trackOnce([&] { (void)section->practiceText(); }, [&] { ++heard; });
  section->setPracticeText("");
  publish(blankPage());
  EXPECT_EQ(heard, 0) << "clearing an empty text";
  section->setPracticeText("hi");
  EXPECT_EQ(heard, 1);

  sheetOfTheCore();
  watch = Views::trackOnce([&] { (void)section->sheet(); }, [&] { ++heard; });
  publish(shortcutPage(9));
  EXPECT_EQ(heard, 2);
  watch = Views::trackOnce([&] { (void)section->sheet(); }, [&] { ++heard; });
  publish(shortcutPage(9, "Press a key"));
  EXPECT_EQ(heard, 2) << "the same store is no change";
}

TEST_F(SetupSectionTest, CompletionIsTheCoresAnswerAtEachRead) {
  made(blankPage());
  EXPECT_FALSE(section->setupCompleted());
  screen->completed = true;
  EXPECT_TRUE(section->setupCompleted());
  EXPECT_EQ(screen->completedAsked, 2);
}

TEST_F(SetupSectionTest, AnActionSendsItsIntentOnlyAndAReleasedSectionFollowsNothing) {
  made(blankPage());
  const auto back = signInIntent(SetupSignInIntent{SetupSignInIntent::back{}});
  section->send(SetupAction{back, true});
  section->send(SetupAction{back, false});
  EXPECT_EQ(screen->sent(), (std::vector<SetupScreenIntent>{back, back}));

  const auto store = section->store;
  sheetOfTheCore();
  section.reset();
  publish(shortcutPage(1));
  EXPECT_EQ(screen->asked, 0);
  EXPECT_TRUE(std::holds_alternative<SetupPage::shortcut>(store->state().page.value));
}

TEST(SetupActions, AreEqualWhenIntentAndCancelAre) {
  const auto back = signInIntent(SetupSignInIntent{SetupSignInIntent::back{}});
  const auto quit = signInIntent(SetupSignInIntent{SetupSignInIntent::quit{}});
  EXPECT_EQ((SetupAction{back, true}), (SetupAction{back, true}));
  EXPECT_NE((SetupAction{back, true}), (SetupAction{back, false}));
  EXPECT_NE((SetupAction{back, false}), (SetupAction{quit, false}));
  EXPECT_NE((SetupAction{{SetupScreenIntent::code{"12"}}}), (SetupAction{{SetupScreenIntent::code{"123"}}}));
  EXPECT_TRUE(isCancel(SetupAction{back, true}));
  static_assert(SetupIntent<SetupAction>);
}

TEST(SetupActions, ControlsKeepTheirRoleAndOptionsShowOnlyAChosenChoice) {
  struct Case {
    ControlRole core;
    SetupControlRole control;
    SetupControlRole option;
  };
  const std::vector<Case> cases{
      {{ControlRole::choice{true}}, {SetupControlRole::choice{true}}, {SetupControlRole::option{true}}},
      {{ControlRole::choice{false}}, {SetupControlRole::choice{false}}, {SetupControlRole::option{false}}},
      {{ControlRole::primary{}}, {SetupControlRole::primary{}}, {SetupControlRole::option{false}}},
      {{ControlRole::secondary{}}, {SetupControlRole::secondary{}}, {SetupControlRole::option{false}}},
      {{ControlRole::quiet{}}, {SetupControlRole::quiet{}}, {SetupControlRole::option{false}}},
  };
  for (const auto& [core, control, option] : cases) {
    auto record = professionOption("vet", "Vet", Profession::vet, core);
    record.enabled = false;
    record.busy = true;
    record.cancels = true;
    const auto converted = setupControl(record);
    EXPECT_EQ(converted, (SetupControl<SetupAction>{"setup.profession.vet", "Vet", control,
                                                    SetupAction{record.intent, true}, false, true}));
    auto asOption = converted;
    asOption.role = option;
    EXPECT_EQ(optionControl(record), asOption);
  }
}

}  // namespace
}  // namespace VelunorPresentation::setup_section_test

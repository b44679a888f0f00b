// The home, account and window chrome records, the phone keyboard's screen
// and the navigation and scratch records as the shell writes and reads them:
// the same bytes as the core's table.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/home_and_account_converters.hpp"
#include "VelunorCore/generated/keyboard_screen_converters.hpp"
#include "VelunorCore/generated/navigation_converters.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore::homeKeyboardNavigationValues {
namespace {

using testing::bytes;
using testing::Bytes;
using testing::expectGolden;
using testing::readBack;
using testing::readFailure;
using testing::text;
using testing::written;

const Bytes absent{0};
const Bytes empty{0, 0, 0, 0};
const std::string badCase = "Raw enum value doesn't match any cases";

TEST(HomeAndAccountValues, RecordsAsTheirBytes) {
  EXPECT_EQ(readBack<WindowTitles>(Bytes(28, 0)), (WindowTitles{"", "", "", "", "", "", ""}));
  EXPECT_EQ(readBack<HomeBody>(bytes({{0, 0, 0, 3}, text("Week one"), {0, 0, 0, 2}, text("Set up")})),
            (HomeBody{HomeBody::firstWeek{"Week one", HomeFirstWeekLine{HomeFirstWeekLine::notSetUp{"Set up"}}}}));
  EXPECT_EQ(readBack<HomeBody>({0, 0, 0, 4, 0, 0, 0, 0}), (HomeBody{HomeBody::figures{{}}}));
  EXPECT_EQ(readBack<HomeFirstWeekLine>(bytes({{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 2}, text("fn")})),
            (HomeFirstWeekLine{HomeFirstWeekLine::keyed{{TextSegment{TextSegment::key{"fn"}}}}}));
  EXPECT_EQ(readBack<HomeChip>(bytes({{0, 0, 0, 2}, text("Offline")})), (HomeChip{HomeChipTone::offline, "Offline"}));
  EXPECT_EQ(readBack<AccountBody>({0, 0, 0, 3, 0, 0, 0, 0, 0}),
            (AccountBody{AccountBody::account{AccountAccessBox{""}, std::nullopt}}));
  EXPECT_EQ(readBack<AccountBody>(bytes({{0, 0, 0, 3}, text("3 of 5"), absent})),
            (AccountBody{AccountBody::account{AccountAccessBox{"3 of 5"}, std::nullopt}}));

  expectGolden(AccountIntent::manageAccount, {0, 0, 0, 9});
  expectGolden(AccountIntent::signOut, {0, 0, 0, 7});
  expectGolden(HomeIntent::openSettings, {0, 0, 0, 6});
  EXPECT_EQ(readFailure<AccountIntent>({0, 0, 0, 8}), badCase);
  EXPECT_EQ(readFailure<AccountIntent>({0, 0, 0, 10}), badCase);
}

TEST(HomeAndAccountValues, TheChrome) {
  EXPECT_EQ(
      written(ChromeInputs{std::nullopt, SettingsPane::shortcuts, false, std::nullopt, std::nullopt, std::nullopt}),
      (Bytes{0, 0, 0, 0, 3, 0, 0, 0, 0}));
  EXPECT_EQ(written(ChromeInputs{MainPane::dictionary, SettingsPane::general, true, "3", std::nullopt, std::nullopt}),
            bytes({{1, 0, 0, 0, 2}, {0, 0, 0, 1}, {1}, {1}, text("3"), absent, absent}));
  EXPECT_EQ(readBack<ChromeState>(bytes({{0, 0, 0, 1},
                                         {0, 0, 0, 1},
                                         text("Home"),
                                         absent,
                                         {0, 0, 0, 1},
                                         empty,
                                         empty,
                                         {0, 0, 0, 1},
                                         {0, 0, 0, 6},
                                         text("Apps"),
                                         empty,
                                         {0, 0, 0, 5},
                                         empty,
                                         {1},
                                         text("!")})),
            (ChromeState{{ChromePane{MainPane::home, "Home", std::nullopt}},
                         MainPane::home,
                         "",
                         "",
                         {ChromeSettingsRow{SettingsPane::apps, "Apps"}},
                         "",
                         ChromePane{MainPane::account, "", "!"}}));
}

TEST(KeyboardScreenValues, ValuesAsTheirBytes) {
  EXPECT_EQ(readBack<KeyboardTap>({0, 0, 0, 1}), (KeyboardTap{KeyboardTap::talk{}}));
  EXPECT_EQ(readBack<KeyboardTap>({0, 0, 0, 2, 0, 0, 0, 1}), (KeyboardTap{KeyboardTap::open{KeyboardOpen::turnOnMic}}));
  expectGolden(KeyboardPress{KeyboardPressSource::home, std::nullopt}, {0, 0, 0, 2, 0});
  expectGolden(
      KeyboardPress{KeyboardPressSource::keyboard, KeyboardField{IosKeyboardType::url, IosReturnKeyKind::continue_}},
      {0, 0, 0, 1, 1, 0, 0, 0, 4, 0, 0, 0, 12});
  expectGolden(KeyboardLocalValues{true, 3, false}, {1, 0, 0, 0, 3, 0});
  EXPECT_EQ(written(KeyboardFacts{true}), (Bytes{1}));

  const KeyboardState state{
      KeyboardFrame{KeyboardFrameName::ready,
                    KeyboardKey{KeyboardKeyLook::ready, "Talk", KeyboardTap{KeyboardTap::talk{}}, true, std::nullopt},
                    std::nullopt, false, KeyboardLine{"Hi", std::nullopt},
                    KeyboardButton{"Undo", KeyboardButtonAction::undo}, KeyboardReplace{"Replace", true},
                    KeyboardLamp{"Mic", KeyboardLampOpen{"On", "1:00", "Off"}}, "Ready"},
      0x0A0B};
  EXPECT_EQ(readBack<KeyboardState>(bytes({{0, 0, 0, 7},  {0, 0, 0, 2},
                                           text("Talk"),  {0, 0, 0, 1},
                                           {1},           absent,
                                           absent,        {0},
                                           {1},           text("Hi"),
                                           absent,        {1},
                                           text("Undo"),  {0, 0, 0, 1},
                                           {1},           text("Replace"),
                                           {1},           {1},
                                           text("Mic"),   {1},
                                           text("On"),    text("1:00"),
                                           text("Off"),   {1},
                                           text("Ready"), {0, 0, 0, 0, 0, 0, 0x0A, 0x0B}})),
            state);
  EXPECT_EQ(readBack<KeyboardFrameName>({0, 0, 0, 14}), KeyboardFrameName::notPermitted);
  EXPECT_EQ(readFailure<KeyboardFrameName>({0, 0, 0, 6}), badCase);
  EXPECT_EQ(readFailure<KeyboardPress>({0, 0, 0, 3, 0}), badCase);
  EXPECT_EQ(readFailure<KeyboardPress>({0, 0, 0, 1, 1, 0, 0, 0, 12}), badCase);
  EXPECT_EQ(readFailure<KeyboardLocalValues>({1, 0, 0, 0, 3, 0, 0}),
            "The buffer still has data after lifting its containing value");
}

TEST(NavigationValues, PanesSignalsAndScratch) {
  EXPECT_EQ(written(PaneEvent{PaneEvent::selected{std::nullopt, MainPane::templates}}),
            (Bytes{0, 0, 0, 2, 0, 1, 0, 0, 0, 4}));
  EXPECT_EQ(written(PaneEvent{PaneEvent::closed{}}), (Bytes{0, 0, 0, 5}));
  EXPECT_EQ(written(PaneLayout{PaneLayout::tabs{SettingsPane::shortcuts}}), (Bytes{0, 0, 0, 2, 0, 0, 0, 3}));
  EXPECT_EQ(readBack<PaneSignal>({0, 0, 0, 4, 0, 0, 0, 12, 1}),
            (PaneSignal{PaneSignal::templates{TemplatesIntent{TemplatesIntent::keepHeading{1}}}}));
  EXPECT_EQ(readBack<PaneSignal>({0, 0, 0, 6, 0, 0, 0, 9}),
            (PaneSignal{PaneSignal::account{AccountIntent::manageAccount}}));
  EXPECT_EQ(readBack<PaneSignal>({0, 0, 0, 5, 0, 0, 0, 2}),
            (PaneSignal{PaneSignal::settings{SettingsIntent{SettingsIntent::shown{}}}}));
  EXPECT_EQ(readBack<ScratchState>(bytes({text("Scratch"), absent, empty, empty})),
            (ScratchState{"Scratch", std::nullopt, "", {}}));
  EXPECT_EQ(readBack<ScratchState>(
                bytes({empty, {1}, text("hi"), empty, {0, 0, 0, 1}, text("scratch.copy"), text("Copy"), {0, 0, 0, 1}})),
            (ScratchState{"", "hi", "", {ScratchControl{"scratch.copy", "Copy", ScratchIntent::copy}}}));
  EXPECT_EQ(readFailure<ScratchIntent>({0, 0, 0, 4}), badCase);
}

}  // namespace
}  // namespace VelunorCore::homeKeyboardNavigationValues

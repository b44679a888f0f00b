// The home, account and window chrome records, the phone keyboard's screen
// and the navigation and scratch records as the core writes and reads them:
// the same bytes as the shell's table.

#include <gtest/gtest.h>

#include <string>

#include "values/value_tables.hpp"
#include "velunor/ffi/generated/home_and_account_converters.hpp"
#include "velunor/ffi/generated/keyboard_screen_converters.hpp"
#include "velunor/ffi/generated/navigation_converters.hpp"

namespace velunor::ffi::home_keyboard_navigation_values {
namespace {

using namespace features::generated;
using protocol::copy::TextSegment;
using protocol::generated::IosKeyboardType;
using protocol::generated::IosReturnKeyKind;
using testing::bytes;
using testing::Bytes;
using testing::expect_golden;
using testing::lift;
using testing::lift_failure;
using testing::lowered;
using testing::text;

const Bytes absent{0};
const Bytes empty{0, 0, 0, 0};

TEST(HomeAndAccountValues, RecordsAsTheirBytes) {
  EXPECT_EQ(lowered(WindowTitles{"", "", "", "", "", "", ""}), Bytes(28, 0));
  EXPECT_EQ(
      lowered(HomeBody{HomeBody::firstWeek{"Week one", HomeFirstWeekLine{HomeFirstWeekLine::notSetUp{"Set up"}}}}),
      bytes({{0, 0, 0, 3}, text("Week one"), {0, 0, 0, 2}, text("Set up")}));
  EXPECT_EQ(lowered(HomeBody{HomeBody::figures{{}}}), (Bytes{0, 0, 0, 4, 0, 0, 0, 0}));
  EXPECT_EQ(lowered(HomeFirstWeekLine{HomeFirstWeekLine::keyed{{TextSegment::key("fn")}}}),
            bytes({{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 2}, text("fn")}));
  EXPECT_EQ(lowered(HomeChip{HomeChipTone::offline, "Offline"}), bytes({{0, 0, 0, 2}, text("Offline")}));
  // The usage line, then no website row.
  EXPECT_EQ(lowered(AccountBody{AccountBody::account{AccountAccessBox{""}, std::nullopt}}),
            (Bytes{0, 0, 0, 3, 0, 0, 0, 0, 0}));
  EXPECT_EQ(lowered(AccountBody{AccountBody::account{AccountAccessBox{"3 of 5"}, std::nullopt}}),
            bytes({{0, 0, 0, 3}, text("3 of 5"), absent}));

  expect_golden(AccountIntent::manageAccount, {0, 0, 0, 9});
  expect_golden(AccountIntent::signOut, {0, 0, 0, 7});
  expect_golden(HomeIntent::openSettings, {0, 0, 0, 6});
  EXPECT_EQ(lift_failure<AccountIntent>({0, 0, 0, 8}), "Invalid AccountIntent enum value: 8");
  EXPECT_EQ(lift_failure<AccountIntent>({0, 0, 0, 10}), "Invalid AccountIntent enum value: 10");
  EXPECT_EQ(lift_failure<HomeIntent>({0, 0, 0, 7}), "Invalid HomeIntent enum value: 7");
}

TEST(HomeAndAccountValues, TheChrome) {
  // No selection: the byte 0, then the settings pane's number.
  EXPECT_EQ(lift<ChromeInputs>({0, 0, 0, 0, 3, 0, 0, 0, 0}),
            (ChromeInputs{std::nullopt, SettingsPane::shortcuts, false, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(lift<ChromeInputs>(bytes({{1, 0, 0, 0, 2}, {0, 0, 0, 1}, {1}, {1}, text("3"), absent, absent})),
            (ChromeInputs{MainPane::dictionary, SettingsPane::general, true, "3", std::nullopt, std::nullopt}));
  EXPECT_EQ(lift_failure<ChromeInputs>({2}), "unexpected tag byte for Option");
  EXPECT_EQ(lift_failure<ChromeInputs>({0, 0, 0, 0, 8}), "Invalid SettingsPane enum value: 8");
  EXPECT_EQ(lift_failure<ChromeInputs>({0, 0, 0, 0, 1, 2}), "unexpected byte for Boolean");
  EXPECT_EQ(lift_failure<ChromeInputs>({0, 0, 0, 0, 1, 0, 0, 0, 0, 0}),
            "junk data left in buffer after lifting (count: 1)");
  EXPECT_EQ(lowered(ChromeState{{ChromePane{MainPane::home, "Home", std::nullopt}},
                                MainPane::home,
                                "",
                                "",
                                {ChromeSettingsRow{SettingsPane::apps, "Apps"}},
                                "",
                                ChromePane{MainPane::account, "", "!"}}),
            bytes({{0, 0, 0, 1},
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
                   text("!")}));
}

TEST(KeyboardScreenValues, ValuesAsTheirBytes) {
  EXPECT_EQ(lowered(KeyboardTap{KeyboardTap::talk{}}), (Bytes{0, 0, 0, 1}));
  EXPECT_EQ(lowered(KeyboardTap{KeyboardTap::open{KeyboardOpen::turnOnMic}}), (Bytes{0, 0, 0, 2, 0, 0, 0, 1}));
  expect_golden(KeyboardPress{KeyboardPressSource::home, std::nullopt}, {0, 0, 0, 2, 0});
  expect_golden(
      KeyboardPress{KeyboardPressSource::keyboard, KeyboardField{IosKeyboardType::url, IosReturnKeyKind::continue_}},
      {0, 0, 0, 1, 1, 0, 0, 0, 4, 0, 0, 0, 12});
  expect_golden(KeyboardLocalValues{true, 3, false}, {1, 0, 0, 0, 3, 0});
  EXPECT_EQ(lift<KeyboardFacts>({1}), (KeyboardFacts{true}));

  // The frame, then the eight bytes of the generation after its announcement.
  const KeyboardState state{
      KeyboardFrame{KeyboardFrameName::ready,
                    KeyboardKey{KeyboardKeyLook::ready, "Talk", KeyboardTap{KeyboardTap::talk{}}, true, std::nullopt},
                    std::nullopt, false, KeyboardLine{"Hi", std::nullopt},
                    KeyboardButton{"Undo", KeyboardButtonAction::undo}, KeyboardReplace{"Replace", true},
                    KeyboardLamp{"Mic", KeyboardLampOpen{"On", "1:00", "Off"}}, "Ready"},
      0x0A0B};
  EXPECT_EQ(lowered(state), bytes({{0, 0, 0, 7},  {0, 0, 0, 2},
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
                                   text("Ready"), {0, 0, 0, 0, 0, 0, 0x0A, 0x0B}}));
  EXPECT_EQ(lowered(KeyboardFrameName::notPermitted), (Bytes{0, 0, 0, 14}));
}

TEST(KeyboardScreenValues, ReadsThatFail) {
  const struct {
    std::string failure;
    std::string expected;
  } rows[] = {
      {lift_failure<KeyboardPress>({0, 0, 0, 3, 0}), "Invalid KeyboardPressSource enum value: 3"},
      {lift_failure<KeyboardPress>({0, 0, 0, 1, 2}), "unexpected tag byte for Option"},
      // The keyboard type fails before the return key is read.
      {lift_failure<KeyboardPress>({0, 0, 0, 1, 1, 0, 0, 0, 12}), "Invalid IosKeyboardType enum value: 12"},
      {lift_failure<KeyboardPress>({0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 14}),
       "Invalid IosReturnKeyKind enum value: 14"},
      {lift_failure<KeyboardLocalValues>({1, 0, 0, 0, 3, 0, 0}), "junk data left in buffer after lifting (count: 1)"},
      {lift_failure<KeyboardLocalValues>({2, 0, 0, 0, 3, 0}), "unexpected byte for Boolean"},
      {lift_failure<KeyboardFacts>({1, 1}), "junk data left in buffer after lifting (count: 1)"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected);
}

TEST(NavigationValues, PanesSignalsAndScratch) {
  // No origin, then templates.
  EXPECT_EQ(lift<PaneEvent>({0, 0, 0, 2, 0, 1, 0, 0, 0, 4}),
            (PaneEvent{PaneEvent::selected{std::nullopt, MainPane::templates}}));
  EXPECT_EQ(lift<PaneEvent>({0, 0, 0, 5}), (PaneEvent{PaneEvent::closed{}}));
  EXPECT_EQ(lift<PaneLayout>({0, 0, 0, 2, 0, 0, 0, 3}), (PaneLayout{PaneLayout::tabs{SettingsPane::shortcuts}}));
  EXPECT_EQ(lift_failure<PaneLayout>({0, 0, 0, 2, 0, 0, 0, 8}), "Invalid SettingsPane enum value: 8");
  EXPECT_EQ(lift_failure<PaneEvent>({0, 0, 0, 1, 1, 0, 0, 0, 7}), "Invalid MainPane enum value: 7");
  EXPECT_EQ(lift_failure<PaneEvent>({0, 0, 0, 7}), "Invalid PaneEvent enum value: 7");

  // Two case numbers, then the template intent's fields.
  EXPECT_EQ(lowered(PaneSignal{PaneSignal::templates{TemplatesIntent{TemplatesIntent::keepHeading{1}}}}),
            (Bytes{0, 0, 0, 4, 0, 0, 0, 12, 1}));
  EXPECT_EQ(lowered(PaneSignal{PaneSignal::home{HomeIntent::shown}}), (Bytes{0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(lowered(PaneSignal{PaneSignal::account{AccountIntent::manageAccount}}), (Bytes{0, 0, 0, 6, 0, 0, 0, 9}));
  EXPECT_EQ(lowered(PaneSignal{PaneSignal::settings{SettingsIntent{SettingsIntent::shown{}}}}),
            (Bytes{0, 0, 0, 5, 0, 0, 0, 2}));

  // No text and no controls: the tag 0 after the label, the note, a zero count.
  EXPECT_EQ(lowered(ScratchState{"Scratch", std::nullopt, "", {}}), bytes({text("Scratch"), absent, empty, empty}));
  EXPECT_EQ(lowered(ScratchState{"", "hi", "", {ScratchControl{"scratch.copy", "Copy", ScratchIntent::copy}}}),
            bytes({empty, {1}, text("hi"), empty, {0, 0, 0, 1}, text("scratch.copy"), text("Copy"), {0, 0, 0, 1}}));
  EXPECT_EQ(lift_failure<ScratchIntent>({0, 0, 0, 4}), "Invalid ScratchIntent enum value: 4");
}

}  // namespace
}  // namespace velunor::ffi::home_keyboard_navigation_values

// The dictation bar's and the menu bar's values as the core writes and reads
// them: the same bytes as the shell's table.

#include <gtest/gtest.h>

#include <string>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/bar_and_menu_cases.hpp"
#include "velunor/ffi/generated/bar_and_menu_converters.hpp"

namespace velunor::ffi::bar_and_menu_values {
namespace {

using namespace features::generated;
using audio::microphone::MicrophoneAuthorization;
using testing::bytes;
using testing::empty;
using testing::expect_golden;
using testing::lift;
using testing::lift_failure;
using testing::lowered;
using HoldKey = protocol::generated::ReliabilityHotkeyKey;
using protocol::generated::SelectableWritingTone;

namespace cases = value_cases::bar_and_menu;

MenuItem item(const std::string& id, MenuItemKind kind, std::vector<MenuItem> children = {}) {
  return {id,    kind,         "",           true,        std::nullopt, std::nullopt, std::move(children),
          false, std::nullopt, std::nullopt, std::nullopt};
}

TEST(BarValues, StatesAndIntentsAsTheirBytes) {
  EXPECT_EQ(lowered(BarState{BarFrame{BarFrame::hidden{}}, std::nullopt, std::nullopt, BarEdge::top}),
            cases::bar_hidden);
  EXPECT_EQ(lowered(BarState{BarFrame{BarFrame::dormant{"fn"}},
                             BarRecovery{"Lost", BarControl{"Copy", BarIntent{BarIntent::copyText{}}},
                                         BarControl{"", BarIntent{BarIntent::dismissRecovery{}}}},
                             "Ready", BarEdge::bottom}),
            cases::bar_dormant_recovering);
  EXPECT_EQ(lowered(BarFrame{BarFrame::template_{BarTemplate{"T", {}, BarTemplateLead::asking, {}}}}),
            cases::frame_template_asking);
  EXPECT_EQ(lowered(BarNotice{"n", "No mic", std::nullopt, BarNoticeSymbol::microphoneOff, BarNoticeTone::lost,
                              std::nullopt, BarRetry{"h", "fn", "Retry"}}),
            cases::notice_no_mic);

  expect_golden(BarIntent{BarIntent::hover{true}}, cases::hover_on);
  expect_golden(BarIntent{BarIntent::heardCopied{}}, cases::heard_copied);
  expect_golden(BarIntent{BarIntent::appSettings{}}, cases::app_settings);
  expect_golden(BarLocalValues{std::nullopt, ReplacementShortcut{ReplacementShortcut::unavailable{}}, true,
                               BarEdge::top, false, true, false, true},
                cases::local_values);
  expect_golden(BarSound::stop, cases::sound_stop);
  EXPECT_EQ(lift<BarClipboardReport>(cases::clipboard_report), (BarClipboardReport{true, false, true, false}));
}

TEST(BarValues, ReadsThatFail) {
  for (const auto& row : cases::intent_reads) EXPECT_EQ(lift_failure<BarIntent>(row.bytes), row.core);
  EXPECT_EQ(lift_failure<BarSound>(cases::sound_left_over.bytes), cases::sound_left_over.core);
  const struct {
    std::string failure;
    std::string expected;
  } rows[] = {
      {lift_failure<BarClipboardReport>({1, 0, 1, 0, 0}), "junk data left in buffer after lifting (count: 1)"},
      {lift_failure<BarLocalValues>({1, 0, 0, 0, 0x21}), "Invalid HoldKey enum value: 33"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected);
}

TEST(MenuBarValues, StatusesIntentsAndItems) {
  expect_golden(MenuBarStatus{MenuBarStatus::keyTaken{HoldKey::fn, KeyConflict::globeUnknown}},
                cases::status_key_taken_fn);
  expect_golden(MenuBarStatus{MenuBarStatus::microphoneBlocked{}}, cases::status_microphone_blocked);
  expect_golden(MenuBarStatus{MenuBarStatus::ready{HoldKey::f20}}, cases::status_ready_f20);
  expect_golden(MenuIntent{MenuIntent::defaultTone{SelectableWritingTone::friendly}}, cases::default_tone_friendly);
  expect_golden(MenuIntent{MenuIntent::quit{}}, cases::quit);
  expect_golden(item("sep", MenuItemKind::separator), cases::separator);
  expect_golden(MenuApp{"com.a", "A"}, cases::app_a);
}

TEST(MenuBarValues, InputsAndStatesRoundTrip) {
  const MenuBarInputs inputs{
      KeyRegistration{KeyRegistration::registered{HoldKey::fn}},
      MenuBarActivity::listening,
      false,
      true,
      true,
      MicrophoneAuthorization::Authorized,
      false,
      "a@b",
      false,
      std::nullopt,
      false,
      false,
      false,
      WritingStyleSettings{false, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, {}},
      MenuApp{"com.a", "A"}};
  expect_golden(inputs, cases::inputs);

  // Two levels of submenus under the first item.
  const MenuItem tones = item("tones", MenuItemKind::submenu,
                              {item("formal", MenuItemKind::action, {item("deep", MenuItemKind::header)})});
  MenuItem quit = item("quit", MenuItemKind::action);
  quit.key = "q";
  quit.intent = MenuIntent{MenuIntent::quit{}};
  quit.symbol = MenuSymbol::quit;
  quit.dot = MenuStatusDot::problem;
  const MenuBarState state{MenuBarStatus{MenuBarStatus::keyTaken{HoldKey::fn, KeyConflict::systemShortcut}},
                           MenuBarIcon::off,
                           "Velunor",
                           {tones, quit}};
  expect_golden(state, cases::state());
}

TEST(MenuBarValues, ReadsThatFail) {
  EXPECT_EQ(lift_failure<MenuItem>(cases::item_bad_kind.bytes), cases::item_bad_kind.core);
  EXPECT_EQ(lift_failure<MenuBarStatus>({0, 0, 0, 14}), "Invalid MenuBarStatus enum value: 14");
  EXPECT_EQ(lift_failure<MenuIntent>({0, 0, 0, 13, 0, 0, 0, 9}), "Invalid SelectableWritingTone enum value: 9");
  // A failure deep in the tree fails the whole state; the items read so far
  // are released.
  EXPECT_EQ(lift_failure<MenuBarState>(bytes({{0, 0, 0, 1},
                                              {0, 0, 0, 1},
                                              empty,
                                              {0, 0, 0, 2},
                                              cases::item("a", 3, empty),
                                              cases::item("b", 5, bytes({{0, 0, 0, 1}, cases::item("c", 6, empty)}))})),
            "Invalid MenuItemKind enum value: 6");
  // 63 levels under the top item read; one more is past the bound.
  EXPECT_TRUE(lift<MenuItem>(cases::item("top", 5, cases::nested_items(63))));
  EXPECT_EQ(lift_failure<MenuItem>(cases::item("top", 5, cases::nested_items(64))),
            "value nested deeper than 64 levels");
}

}  // namespace
}  // namespace velunor::ffi::bar_and_menu_values

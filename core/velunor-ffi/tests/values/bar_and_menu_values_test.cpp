// The dictation bar's and the menu bar's values as the core writes and reads
// them: the same bytes as the shell's table.

#include <gtest/gtest.h>

#include <string>

#include "values/value_tables.hpp"
#include "velunor/ffi/generated/bar_and_menu_converters.hpp"

namespace velunor::ffi::bar_and_menu_values {
namespace {

using namespace features::generated;
using audio::microphone::MicrophoneAuthorization;
using testing::bytes;
using testing::Bytes;
using testing::expect_golden;
using testing::lift;
using testing::lift_failure;
using testing::lowered;
using testing::text;
using HoldKey = protocol::generated::ReliabilityHotkeyKey;
using protocol::generated::SelectableWritingTone;

const Bytes absent{0};
const Bytes empty{0, 0, 0, 0};

MenuItem item(const std::string& id, MenuItemKind kind, std::vector<MenuItem> children = {}) {
  return {id,    kind,         "",           true,        std::nullopt, std::nullopt, std::move(children),
          false, std::nullopt, std::nullopt, std::nullopt};
}

// An item's bytes around its children's.
Bytes item_bytes(const std::string& id, std::uint8_t kind, const Bytes& children) {
  return bytes({text(id), {0, 0, 0, kind}, empty, {1}, absent, absent, children, {0}, absent, absent, absent});
}

TEST(BarValues, StatesAndIntentsAsTheirBytes) {
  EXPECT_EQ(lowered(BarState{BarFrame{BarFrame::hidden{}}, std::nullopt, std::nullopt, BarEdge::top}),
            (Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 2}));
  EXPECT_EQ(lowered(BarState{BarFrame{BarFrame::dormant{"fn"}},
                             BarRecovery{"Lost", BarControl{"Copy", BarIntent{BarIntent::copyText{}}},
                                         BarControl{"", BarIntent{BarIntent::dismissRecovery{}}}},
                             "Ready", BarEdge::bottom}),
            bytes({{0, 0, 0, 2},
                   text("fn"),
                   {1},
                   text("Lost"),
                   text("Copy"),
                   {0, 0, 0, 9},
                   empty,
                   {0, 0, 0, 10},
                   {1},
                   text("Ready"),
                   {0, 0, 0, 1}}));
  EXPECT_EQ(lowered(BarFrame{BarFrame::template_{BarTemplate{"T", {}, BarTemplateLead::asking, {}}}}),
            bytes({{0, 0, 0, 9}, text("T"), empty, {0, 0, 0, 4}, empty}));
  EXPECT_EQ(lowered(BarNotice{"n", "No mic", std::nullopt, BarNoticeSymbol::microphoneOff, BarNoticeTone::lost,
                              std::nullopt, BarRetry{"h", "fn", "Retry"}}),
            bytes({text("n"),
                   text("No mic"),
                   absent,
                   {0, 0, 0, 2},
                   {0, 0, 0, 2},
                   absent,
                   {1},
                   text("h"),
                   text("fn"),
                   text("Retry")}));

  expect_golden(BarIntent{BarIntent::hover{true}}, {0, 0, 0, 1, 1});
  expect_golden(BarIntent{BarIntent::heardCopied{}}, {0, 0, 0, 0x10});
  expect_golden(BarIntent{BarIntent::appSettings{}}, {0, 0, 0, 8});
  expect_golden(BarLocalValues{std::nullopt, ReplacementShortcut{ReplacementShortcut::unavailable{}}, true,
                               BarEdge::top, false, true, false, true},
                {0, 0, 0, 0, 1, 1, 0, 0, 0, 2, 0, 1, 0, 1});
  expect_golden(BarSound::stop, {0, 0, 0, 2});
  EXPECT_EQ(lift<BarClipboardReport>({1, 0, 1, 0}), (BarClipboardReport{true, false, true, false}));
}

TEST(BarValues, ReadsThatFail) {
  const struct {
    std::string failure;
    std::string expected;
  } rows[] = {
      {lift_failure<BarIntent>({0, 0, 0, 7}), "Invalid BarIntent enum value: 7"},
      {lift_failure<BarIntent>({0, 0, 0, 0}), "Invalid BarIntent enum value: 0"},
      {lift_failure<BarIntent>({0, 0, 0, 17}), "Invalid BarIntent enum value: 17"},
      {lift_failure<BarSound>({0, 0, 0, 1, 0}), "junk data left in buffer after lifting (count: 1)"},
      {lift_failure<BarClipboardReport>({1, 0, 1, 0, 0}), "junk data left in buffer after lifting (count: 1)"},
      {lift_failure<BarLocalValues>({1, 0, 0, 0, 0x21}), "Invalid HoldKey enum value: 33"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected);
}

TEST(MenuBarValues, StatusesIntentsAndItems) {
  expect_golden(MenuBarStatus{MenuBarStatus::keyTaken{HoldKey::fn, KeyConflict::globeUnknown}},
                {0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 4});
  expect_golden(MenuBarStatus{MenuBarStatus::microphoneBlocked{}}, {0, 0, 0, 12});
  expect_golden(MenuBarStatus{MenuBarStatus::ready{HoldKey::f20}}, {0, 0, 0, 13, 0, 0, 0, 0x20});
  expect_golden(MenuIntent{MenuIntent::defaultTone{SelectableWritingTone::friendly}}, {0, 0, 0, 13, 0, 0, 0, 2});
  expect_golden(MenuIntent{MenuIntent::quit{}}, {0, 0, 0, 21});
  // A separator still writes its empty children and each absent option.
  expect_golden(item("sep", MenuItemKind::separator), item_bytes("sep", 4, empty));
  expect_golden(MenuApp{"com.a", "A"}, bytes({text("com.a"), text("A")}));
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
  expect_golden(inputs, bytes({{0, 0, 0, 8, 0, 0, 0, 1},
                               {0, 0, 0, 2},
                               {0, 1, 1},
                               {0, 0, 0, 2},
                               {0},
                               {1},
                               text("a@b"),
                               {0},
                               absent,
                               {0, 0, 0},
                               {1, 0},
                               absent,
                               empty,
                               absent,
                               absent,
                               absent,
                               empty,
                               {1},
                               text("com.a"),
                               text("A")}));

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
  const Bytes deep = item_bytes("deep", 2, empty);
  const Bytes formal = item_bytes("formal", 3, bytes({{0, 0, 0, 1}, deep}));
  const Bytes quit_bytes = bytes({text("quit"),
                                  {0, 0, 0, 3},
                                  empty,
                                  {1},
                                  {1},
                                  text("q"),
                                  {1, 0, 0, 0, 21},
                                  empty,
                                  {0},
                                  {1, 0, 0, 0, 11},
                                  absent,
                                  {1, 0, 0, 0, 3}});
  expect_golden(state, bytes({{0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 5},
                              {0, 0, 0, 3},
                              text("Velunor"),
                              {0, 0, 0, 2},
                              item_bytes("tones", 5, bytes({{0, 0, 0, 1}, formal})),
                              quit_bytes}));
}

// An item whose only child holds one child of its own, levels deep.
Bytes nested_items(int levels) {
  Bytes children = empty;
  for (int level = 0; level < levels; ++level) children = bytes({{0, 0, 0, 1}, item_bytes("", 4, children)});
  return children;
}

TEST(MenuBarValues, ReadsThatFail) {
  EXPECT_EQ(lift_failure<MenuItem>(item_bytes("x", 6, empty)), "Invalid MenuItemKind enum value: 6");
  EXPECT_EQ(lift_failure<MenuBarStatus>({0, 0, 0, 14}), "Invalid MenuBarStatus enum value: 14");
  EXPECT_EQ(lift_failure<MenuIntent>({0, 0, 0, 13, 0, 0, 0, 9}), "Invalid SelectableWritingTone enum value: 9");
  // A failure deep in the tree fails the whole state; the items read so far
  // are released.
  EXPECT_EQ(lift_failure<MenuBarState>(bytes({{0, 0, 0, 1},
                                              {0, 0, 0, 1},
                                              empty,
                                              {0, 0, 0, 2},
                                              item_bytes("a", 3, empty),
                                              item_bytes("b", 5, bytes({{0, 0, 0, 1}, item_bytes("c", 6, empty)}))})),
            "Invalid MenuItemKind enum value: 6");
  // 63 levels under the top item read; one more is past the bound.
  EXPECT_TRUE(lift<MenuItem>(item_bytes("top", 5, nested_items(63))));
  EXPECT_EQ(lift_failure<MenuItem>(item_bytes("top", 5, nested_items(64))), "value nested deeper than 64 levels");
}

}  // namespace
}  // namespace velunor::ffi::bar_and_menu_values

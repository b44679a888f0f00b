// The dictation bar's and the menu bar's values as the shell writes and
// reads them: the same bytes as the core's table.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/bar_and_menu_converters.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore::barAndMenuValues {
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

MenuItem item(const std::string& id, MenuItemKind kind, std::vector<MenuItem> children = {}) {
  return {id,    kind,         "",           true,        std::nullopt, std::nullopt, std::move(children),
          false, std::nullopt, std::nullopt, std::nullopt};
}
Bytes itemBytes(const std::string& id, std::uint8_t kind, const Bytes& children) {
  return bytes({text(id), {0, 0, 0, kind}, empty, {1}, absent, absent, children, {0}, absent, absent, absent});
}

TEST(BarValues, StatesAndIntentsAsTheirBytes) {
  EXPECT_EQ(readBack<BarState>({0, 0, 0, 1, 0, 0, 0, 0, 0, 2}),
            (BarState{BarFrame{BarFrame::hidden{}}, std::nullopt, std::nullopt, BarEdge::top}));
  EXPECT_EQ(readBack<BarState>(bytes({{0, 0, 0, 2},
                                      text("fn"),
                                      {1},
                                      text("Lost"),
                                      text("Copy"),
                                      {0, 0, 0, 9},
                                      empty,
                                      {0, 0, 0, 10},
                                      {1},
                                      text("Ready"),
                                      {0, 0, 0, 1}})),
            (BarState{BarFrame{BarFrame::dormant{"fn"}},
                      BarRecovery{"Lost", BarControl{"Copy", BarIntent{BarIntent::copyText{}}},
                                  BarControl{"", BarIntent{BarIntent::dismissRecovery{}}}},
                      "Ready", BarEdge::bottom}));
  EXPECT_EQ(readBack<BarFrame>(bytes({{0, 0, 0, 9}, text("T"), empty, {0, 0, 0, 4}, empty})),
            (BarFrame{BarFrame::template_{BarTemplate{"T", {}, BarTemplateLead::asking, {}}}}));
  EXPECT_EQ(readBack<BarNotice>(bytes({text("n"),
                                       text("No mic"),
                                       absent,
                                       {0, 0, 0, 2},
                                       {0, 0, 0, 2},
                                       absent,
                                       {1},
                                       text("h"),
                                       text("fn"),
                                       text("Retry")})),
            (BarNotice{"n", "No mic", std::nullopt, BarNoticeSymbol::microphoneOff, BarNoticeTone::lost, std::nullopt,
                       BarRetry{"h", "fn", "Retry"}}));

  expectGolden(BarIntent{BarIntent::hover{true}}, {0, 0, 0, 1, 1});
  expectGolden(BarIntent{BarIntent::heardCopied{}}, {0, 0, 0, 0x10});
  expectGolden(BarIntent{BarIntent::appSettings{}}, {0, 0, 0, 8});
  expectGolden(BarLocalValues{std::nullopt, ReplacementShortcut{ReplacementShortcut::unavailable{}}, true, BarEdge::top,
                              false, true, false, true},
               {0, 0, 0, 0, 1, 1, 0, 0, 0, 2, 0, 1, 0, 1});
  expectGolden(BarSound::stop, {0, 0, 0, 2});
  EXPECT_EQ(written(BarClipboardReport{true, false, true, false}), (Bytes{1, 0, 1, 0}));
  for (const Bytes& number : {Bytes{0, 0, 0, 7}, Bytes{0, 0, 0, 0}, Bytes{0, 0, 0, 17}}) {
    EXPECT_EQ(readFailure<BarIntent>(number), badCase);
  }
  EXPECT_EQ(readFailure<BarSound>({0, 0, 0, 1, 0}), "The buffer still has data after lifting its containing value");
}

TEST(MenuBarValues, StatusesIntentsAndItems) {
  expectGolden(MenuBarStatus{MenuBarStatus::keyTaken{HoldKey::fn, KeyConflict::globeUnknown}},
               {0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 4});
  expectGolden(MenuBarStatus{MenuBarStatus::microphoneBlocked{}}, {0, 0, 0, 12});
  expectGolden(MenuBarStatus{MenuBarStatus::ready{HoldKey::f20}}, {0, 0, 0, 13, 0, 0, 0, 0x20});
  expectGolden(MenuIntent{MenuIntent::defaultTone{SelectableWritingTone::friendly}}, {0, 0, 0, 13, 0, 0, 0, 2});
  expectGolden(MenuIntent{MenuIntent::quit{}}, {0, 0, 0, 21});
  expectGolden(item("sep", MenuItemKind::separator), itemBytes("sep", 4, empty));
  expectGolden(MenuApp{"com.a", "A"}, bytes({text("com.a"), text("A")}));
  EXPECT_EQ(readFailure<MenuItem>(itemBytes("x", 6, empty)), badCase);
}

TEST(MenuBarValues, InputsAndStatesRoundTrip) {
  const MenuBarInputs inputs{
      KeyRegistration{KeyRegistration::registered{HoldKey::fn}},
      MenuBarActivity::listening,
      false,
      true,
      true,
      MicrophoneAuthorization::authorized,
      false,
      "a@b",
      false,
      std::nullopt,
      false,
      false,
      false,
      WritingStyleSettings{false, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, {}},
      MenuApp{"com.a", "A"}};
  expectGolden(inputs, bytes({{0, 0, 0, 8, 0, 0, 0, 1},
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
  const Bytes deep = itemBytes("deep", 2, empty);
  const Bytes formal = itemBytes("formal", 3, bytes({{0, 0, 0, 1}, deep}));
  const Bytes quitBytes = bytes({text("quit"),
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
  expectGolden(state, bytes({{0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 5},
                             {0, 0, 0, 3},
                             text("Velunor"),
                             {0, 0, 0, 2},
                             itemBytes("tones", 5, bytes({{0, 0, 0, 1}, formal})),
                             quitBytes}));
}

TEST(MenuBarValues, ATreePastTheBoundFails) {
  Bytes children = empty;
  for (int level = 0; level < 64; ++level) children = bytes({{0, 0, 0, 1}, itemBytes("", 4, children)});
  EXPECT_EQ(readFailure<MenuItem>(itemBytes("top", 5, children)),
            "Reading the requested value would read past the end of the buffer");
}

}  // namespace
}  // namespace VelunorCore::barAndMenuValues

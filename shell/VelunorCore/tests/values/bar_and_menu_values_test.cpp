// The dictation bar's and the menu bar's values as the shell writes and
// reads them: the same bytes as the core's table.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/bar_and_menu_converters.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/bar_and_menu_cases.hpp"

namespace VelunorCore::barAndMenuValues {
namespace {

using testing::expectGolden;
using testing::readBack;
using testing::readFailure;
using testing::written;

namespace cases = velunor::ffi::value_cases::bar_and_menu;

MenuItem item(const std::string& id, MenuItemKind kind, std::vector<MenuItem> children = {}) {
  return {id,    kind,         "",           true,        std::nullopt, std::nullopt, std::move(children),
          false, std::nullopt, std::nullopt, std::nullopt};
}

TEST(BarValues, StatesAndIntentsAsTheirBytes) {
  EXPECT_EQ(readBack<BarState>(cases::bar_hidden),
            (BarState{BarFrame{BarFrame::hidden{}}, std::nullopt, std::nullopt, BarEdge::top}));
  EXPECT_EQ(readBack<BarState>(cases::bar_dormant_recovering),
            (BarState{BarFrame{BarFrame::dormant{"fn"}},
                      BarRecovery{"Lost", BarControl{"Copy", BarIntent{BarIntent::copyText{}}},
                                  BarControl{"", BarIntent{BarIntent::dismissRecovery{}}}},
                      "Ready", BarEdge::bottom}));
  EXPECT_EQ(readBack<BarFrame>(cases::frame_template_asking),
            (BarFrame{BarFrame::template_{BarTemplate{"T", {}, BarTemplateLead::asking, {}}}}));
  EXPECT_EQ(readBack<BarNotice>(cases::notice_no_mic),
            (BarNotice{"n", "No mic", std::nullopt, BarNoticeSymbol::microphoneOff, BarNoticeTone::lost, std::nullopt,
                       BarRetry{"h", "fn", "Retry"}}));

  expectGolden(BarIntent{BarIntent::hover{true}}, cases::hover_on);
  expectGolden(BarIntent{BarIntent::heardCopied{}}, cases::heard_copied);
  expectGolden(BarIntent{BarIntent::appSettings{}}, cases::app_settings);
  expectGolden(BarLocalValues{std::nullopt, ReplacementShortcut{ReplacementShortcut::unavailable{}}, true, BarEdge::top,
                              false, true, false, true},
               cases::local_values);
  expectGolden(BarSound::stop, cases::sound_stop);
  EXPECT_EQ(written(BarClipboardReport{true, false, true, false}), cases::clipboard_report);
  for (const auto& row : cases::intent_reads) EXPECT_EQ(readFailure<BarIntent>(row.bytes), row.shell);
  EXPECT_EQ(readFailure<BarSound>(cases::sound_left_over.bytes), cases::sound_left_over.shell);
}

TEST(MenuBarValues, StatusesIntentsAndItems) {
  expectGolden(MenuBarStatus{MenuBarStatus::keyTaken{HoldKey::fn, KeyConflict::globeUnknown}},
               cases::status_key_taken_fn);
  expectGolden(MenuBarStatus{MenuBarStatus::microphoneBlocked{}}, cases::status_microphone_blocked);
  expectGolden(MenuBarStatus{MenuBarStatus::ready{HoldKey::f20}}, cases::status_ready_f20);
  expectGolden(MenuIntent{MenuIntent::defaultTone{SelectableWritingTone::friendly}}, cases::default_tone_friendly);
  expectGolden(MenuIntent{MenuIntent::quit{}}, cases::quit);
  expectGolden(item("sep", MenuItemKind::separator), cases::separator);
  expectGolden(MenuApp{"com.a", "A"}, cases::app_a);
  EXPECT_EQ(readFailure<MenuItem>(cases::item_bad_kind.bytes), cases::item_bad_kind.shell);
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
  expectGolden(inputs, cases::inputs);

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
  expectGolden(state, cases::state());
}

TEST(MenuBarValues, ATreePastTheBoundFails) {
  EXPECT_EQ(readFailure<MenuItem>(cases::item("top", 5, cases::nested_items(64))),
            "Reading the requested value would read past the end of the buffer");
}

}  // namespace
}  // namespace VelunorCore::barAndMenuValues

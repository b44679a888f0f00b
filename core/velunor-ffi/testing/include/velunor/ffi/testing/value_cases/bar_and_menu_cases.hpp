#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velunor/ffi/testing/value_cases/byte_layout.hpp"
#include "velunor/ffi/testing/value_cases/generated/bar_and_menu.hpp"

// The dictation bar's and the menu bar's values.
namespace velunor::ffi::value_cases::bar_and_menu {

// A hidden bar at the top edge, with neither recovery nor status.
inline const Bytes bar_hidden{0, 0, 0, 1, 0, 0, 0, 0, 0, 2};
// A dormant bar "fn" with the recovery "Lost" (copy, dismiss), "Ready", at
// the bottom edge.
inline const Bytes bar_dormant_recovering = bytes({{0, 0, 0, 2},
                                                   text("fn"),
                                                   {1},
                                                   text("Lost"),
                                                   text("Copy"),
                                                   {0, 0, 0, 9},
                                                   empty,
                                                   {0, 0, 0, 10},
                                                   {1},
                                                   text("Ready"),
                                                   {0, 0, 0, 1}});
inline const Bytes frame_template_asking = bytes({{0, 0, 0, 9}, text("T"), empty, {0, 0, 0, 4}, empty});
inline const Bytes notice_no_mic = bytes(
    {text("n"), text("No mic"), absent, {0, 0, 0, 2}, {0, 0, 0, 2}, absent, {1}, text("h"), text("fn"), text("Retry")});

inline const Bytes hover_on{0, 0, 0, 1, 1};
inline const Bytes heard_copied{0, 0, 0, 0x10};
inline const Bytes app_settings{0, 0, 0, 8};
inline const Bytes local_values{0, 0, 0, 0, 1, 1, 0, 0, 0, 2, 0, 1, 0, 1};
inline const Bytes sound_stop{0, 0, 0, 2};
inline const Bytes clipboard_report{1, 0, 1, 0};

inline const RefusedRead intent_reads[] = {
    {{0, 0, 0, 7}, "Invalid BarIntent enum value: 7", refusal::shell_bad_case},
    {{0, 0, 0, 0}, "Invalid BarIntent enum value: 0", refusal::shell_bad_case},
    {{0, 0, 0, 17}, "Invalid BarIntent enum value: 17", refusal::shell_bad_case},
};
inline const RefusedRead sound_left_over{{0, 0, 0, 1, 0}, refusal::core_left_over_one, refusal::shell_left_over};

inline const Bytes status_key_taken_fn{0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 4};
inline const Bytes status_microphone_blocked{0, 0, 0, 12};
inline const Bytes status_ready_f20{0, 0, 0, 13, 0, 0, 0, 0x20};
inline const Bytes default_tone_friendly{0, 0, 0, 13, 0, 0, 0, 2};
inline const Bytes quit{0, 0, 0, 21};
inline const Bytes app_a = bytes({text("com.a"), text("A")});

// An enabled item of the kind's case number around its children's bytes,
// every other option absent.
inline Bytes item(std::string_view id, std::uint8_t kind, const Bytes& children) {
  return bytes({text(id), {0, 0, 0, kind}, empty, {1}, absent, absent, children, {0}, absent, absent, absent});
}
// A separator still writes its empty children and each absent option.
inline const Bytes separator = item("sep", 4, empty);
inline const RefusedRead item_bad_kind{item("x", 6, empty), "Invalid MenuItemKind enum value: 6",
                                       refusal::shell_bad_case};

// Registered fn, listening, signed in as "a@b", a bare writing style and the
// front application "A".
inline const Bytes inputs = bytes({{0, 0, 0, 8, 0, 0, 0, 1},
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
                                   text("A")});

// Two levels of submenus under the first item "tones", then "quit" with its
// key, intent, symbol and dot.
inline Bytes state() {
  const Bytes deep = item("deep", 2, empty);
  const Bytes formal = item("formal", 3, bytes({{0, 0, 0, 1}, deep}));
  const Bytes quit_item = bytes({text("quit"),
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
  return bytes({{0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 5},
                {0, 0, 0, 3},
                text("Velunor"),
                {0, 0, 0, 2},
                item("tones", 5, bytes({{0, 0, 0, 1}, formal})),
                quit_item});
}

// An item whose only child holds one child of its own, levels deep.
inline Bytes nested_items(int levels) {
  Bytes children = empty;
  for (int level = 0; level < levels; ++level) children = bytes({{0, 0, 0, 1}, item("", 4, children)});
  return children;
}

// Every value of the family that both sides check, with its bytes: check
// is called with each neutral value and its bytes, and each side makes,
// writes and reads its own value from them.
inline constexpr auto each_case = [](auto&& check) {
  using namespace neutral;
  const auto menu_item = [](const std::string& id, MenuItemKind kind, std::vector<MenuItem> children = {}) {
    return MenuItem{id,    kind,         "",           true,        std::nullopt, std::nullopt, std::move(children),
                    false, std::nullopt, std::nullopt, std::nullopt};
  };

  // The dictation bar.
  check(BarState{BarFrame{BarFrame::hidden{}}, std::nullopt, std::nullopt, BarEdge::top}, bar_hidden);
  check(BarState{BarFrame{BarFrame::dormant{"fn"}},
                 BarRecovery{"Lost", BarControl{"Copy", BarIntent{BarIntent::copyText{}}},
                             BarControl{"", BarIntent{BarIntent::dismissRecovery{}}}},
                 "Ready", BarEdge::bottom},
        bar_dormant_recovering);
  check(BarFrame{BarFrame::template_{BarTemplate{"T", {}, BarTemplateLead::asking, {}}}}, frame_template_asking);
  check(BarNotice{"n", "No mic", std::nullopt, BarNoticeSymbol::microphoneOff, BarNoticeTone::lost, std::nullopt,
                  BarRetry{"h", "fn", "Retry"}},
        notice_no_mic);
  check(BarIntent{BarIntent::hover{true}}, hover_on);
  check(BarIntent{BarIntent::heardCopied{}}, heard_copied);
  check(BarIntent{BarIntent::appSettings{}}, app_settings);
  check(BarLocalValues{std::nullopt, ReplacementShortcut{ReplacementShortcut::unavailable{}}, true, BarEdge::top, false,
                       true, false, true},
        local_values);
  check(BarSound::stop, sound_stop);
  check(BarClipboardReport{true, false, true, false}, clipboard_report);

  // The menu bar.
  check(MenuBarStatus{MenuBarStatus::keyTaken{HoldKey::fn, KeyConflict::globeUnknown}}, status_key_taken_fn);
  check(MenuBarStatus{MenuBarStatus::microphoneBlocked{}}, status_microphone_blocked);
  check(MenuBarStatus{MenuBarStatus::ready{HoldKey::f20}}, status_ready_f20);
  check(MenuIntent{MenuIntent::defaultTone{SelectableWritingTone::friendly}}, default_tone_friendly);
  check(MenuIntent{MenuIntent::quit{}}, quit);
  check(menu_item("sep", MenuItemKind::separator), separator);
  check(MenuApp{"com.a", "A"}, app_a);
  check(
      MenuBarInputs{KeyRegistration{KeyRegistration::registered{HoldKey::fn}}, MenuBarActivity::listening, false, true,
                    true, MicrophoneAuthorization::authorized, false, "a@b", false, std::nullopt, false, false, false,
                    WritingStyleSettings{false, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, {}},
                    MenuApp{"com.a", "A"}},
      inputs);
  // Two levels of submenus under the first item.
  const MenuItem tones =
      menu_item("tones", MenuItemKind::submenu,
                {menu_item("formal", MenuItemKind::action, {menu_item("deep", MenuItemKind::header)})});
  MenuItem quitting = menu_item("quit", MenuItemKind::action);
  quitting.key = "q";
  quitting.intent = MenuIntent{MenuIntent::quit{}};
  quitting.symbol = MenuSymbol::quit;
  quitting.dot = MenuStatusDot::problem;
  check(MenuBarState{MenuBarStatus{MenuBarStatus::keyTaken{HoldKey::fn, KeyConflict::systemShortcut}},
                     MenuBarIcon::off,
                     "Velunor",
                     {tones, quitting}},
        state());
};

}  // namespace velunor::ffi::value_cases::bar_and_menu

#pragma once

#include <optional>
#include <utility>

#include "velunor/ffi/testing/value_cases/byte_layout.hpp"
#include "velunor/ffi/testing/value_cases/generated/library_screens.hpp"
#include "velunor/ffi/testing/value_cases/generated/screen_shared.hpp"

// The shared display pieces and the library, problem report and service
// screens' values.
namespace velunor::ffi::value_cases::library_screens {

inline const Bytes segment_text_hold = bytes({{0, 0, 0, 1}, text("Hold ")});
inline const Bytes segment_key_fn = bytes({{0, 0, 0, 2}, text("fn")});
inline const Bytes role_primary{0, 0, 0, 1};
inline const Bytes role_quiet{0, 0, 0, 3};
inline const Bytes role_choice_on{0, 0, 0, 4, 1};
// The function keys are their number plus 12.
inline const Bytes key_fn{0, 0, 0, 1};
inline const Bytes key_right_shift{0, 0, 0, 0x0C};
inline const Bytes key_f1{0, 0, 0, 0x0D};
inline const Bytes key_f20{0, 0, 0, 0x20};
inline const Bytes main_pane_settings{0, 0, 0, 6};
inline const Bytes settings_pane_privacy{0, 0, 0, 7};
inline const Bytes pick_system_default{0, 0, 0, 1};
inline const Bytes pick_usb_1 = bytes({{0, 0, 0, 2}, text("usb-1")});

inline const Bytes snippets_edit_empty{0, 0, 0, 4, 0, 0, 0, 0};
inline const Bytes snippets_confirmation_dismissed{0, 0, 0, 22};
inline const Bytes snippets_expansion_x = bytes({{0, 0, 0, 21}, text("x")});
// The index byte, then the text.
inline const Bytes templates_edit_heading_2_a{0, 0, 0, 0x0D, 2, 0, 0, 0, 1, 'A'};
inline const Bytes templates_adopt_email{0, 0, 0, 6, 0, 0, 0, 1};
inline const Bytes templates_undo_rule = bytes({{0, 0, 0, 26}, text("t"), text("b")});
inline const Bytes templates_preview_empty{0, 0, 0, 29, 0, 0, 0, 0};
inline const Bytes report_include_diagnostics{0, 0, 0, 5, 1};
inline const Bytes report_done{0, 0, 0, 15};
inline const Bytes dictionary_search_empty{0, 0, 0, 17, 0, 0, 0, 0};
inline const Bytes dictionary_delete_w = bytes({{0, 0, 0, 5}, text("w")});
inline const Bytes service_how_to_update{0, 0, 0, 1};

// Reads that fail, by the type read.
inline const TypedRefusal reads[] = {
    {"TemplatesIntent", {0, 0, 0, 30}, "Invalid TemplatesIntent enum value: 30", refusal::shell_bad_case},
    {"SnippetsIntent", {0, 0, 0, 23}, "Invalid SnippetsIntent enum value: 23", refusal::shell_bad_case},
    {"DictionaryIntent", {0, 0, 0, 0}, "Invalid DictionaryIntent enum value: 0", refusal::shell_bad_case},
    {"ServiceIntent", {0, 0, 0, 2}, "Invalid ServiceIntent enum value: 2", refusal::shell_bad_case},
    // The shell reads a Boolean byte other than 0 as true.
    {"ProblemReportIntent", {0, 0, 0, 5, 2}, refusal::core_bad_bool, "read"},
    {"ControlRole", {0, 0, 0, 4, 2}, refusal::core_bad_bool, "read"},
    {"ControlRole", {0, 0, 0, 5}, "Invalid ControlRole enum value: 5", refusal::shell_bad_case},
    {"HoldKey", {0, 0, 0, 0x21}, "Invalid HoldKey enum value: 33", refusal::shell_bad_case},
    {"HoldKey", {0, 0, 0, 0}, "Invalid HoldKey enum value: 0", refusal::shell_bad_case},
    {"MicrophonePick", {0, 0, 0, 3}, "Invalid MicrophonePick enum value: 3", refusal::shell_bad_case},
    {"TemplatesIntent",
     {0, 0, 0, 0x0D, 2, 0, 0, 0, 2, 'A'},
     "not enough bytes remaining in buffer (1 < 2)",
     refusal::shell_past_end},
    {"SnippetsIntent", {0, 0, 0, 1, 0}, refusal::core_left_over_one, refusal::shell_left_over},
};

// No banner, sentence or control and no address: the four absent options
// around the one updateRequired byte.
inline const Bytes service_bare{0, 0, 0, 1, 0};
inline const Bytes service_slow = bytes(
    {{1, 0, 0, 0, 4}, {1}, text("Slow"), {1}, text("i"), text("T"), {0, 0, 0, 3}, {0, 0, 0, 1}, {0}, {1}, text("a@b")});
// A templates state whose body is reading writes only the number 1 for it.
inline const Bytes templates_reading = bytes({text("H"), empty, {0, 0, 0, 1}, {0}, {0}, empty, empty, {0}});
inline const Bytes report_sent = bytes({{0, 0, 0, 3}, text("R-1")});

// The snippets' primary control "Add" around its intent.
inline Bytes snippets_control(const Bytes& intent) {
  return bytes({text("s.add"), text("Add"), {0, 0, 0, 1}, intent, {1, 0}});
}
// The rows "Yours" with the one snippet "brb", its edit and delete controls.
inline const Bytes snippets_rows = bytes({{0, 0, 0, 4},
                                          text("Yours"),
                                          {0, 0, 0, 1},
                                          text("7"),
                                          text("brb"),
                                          text("be right back"),
                                          snippets_control(bytes({{0, 0, 0, 4}, text("7")})),
                                          snippets_control(bytes({{0, 0, 0, 5}, text("7")})),
                                          text("Edit"),
                                          text("Delete"),
                                          {0}});
inline const Bytes snippets_discard = bytes({{0, 0, 0, 2}, text("Discard?"), {0}, empty});
inline const Bytes editor_heading = bytes(
    {{3}, text("Hi"), {0, 0, 0, 2}, {0}, text("r"), empty, {0, 0, 0, 3}, {0, 0, 0, 14, 3}, {1, 0}, {1}, text("x")});

// Every value of the families that both sides check, with its bytes: check
// is called with each neutral value and its bytes, and each side makes,
// writes and reads its own value from them.
inline constexpr auto each_case = [](auto&& check) {
  using namespace neutral;

  // The shared display pieces.
  check(TextSegment{TextSegment::text{"Hold "}}, segment_text_hold);
  check(TextSegment{TextSegment::key{"fn"}}, segment_key_fn);
  check(ControlRole{ControlRole::primary{}}, role_primary);
  check(ControlRole{ControlRole::quiet{}}, role_quiet);
  check(ControlRole{ControlRole::choice{true}}, role_choice_on);
  check(HoldKey::fn, key_fn);
  check(HoldKey::rightShift, key_right_shift);
  check(HoldKey::f1, key_f1);
  check(HoldKey::f20, key_f20);
  check(MainPane::settings, main_pane_settings);
  check(SettingsPane::privacy, settings_pane_privacy);
  check(MicrophonePick{MicrophonePick::systemDefault{}}, pick_system_default);
  check(MicrophonePick{MicrophonePick::input{"usb-1"}}, pick_usb_1);

  // The library's, the problem report's and the service's intents.
  check(SnippetsIntent{SnippetsIntent::edit{""}}, snippets_edit_empty);
  check(SnippetsIntent{SnippetsIntent::confirmationDismissed{}}, snippets_confirmation_dismissed);
  check(SnippetsIntent{SnippetsIntent::expansionChanged{"x"}}, snippets_expansion_x);
  check(TemplatesIntent{TemplatesIntent::editHeading{2, "A"}}, templates_edit_heading_2_a);
  check(TemplatesIntent{TemplatesIntent::adoptStarter{StarterId::email}}, templates_adopt_email);
  check(TemplatesIntent{TemplatesIntent::undoRule{"t", "b"}}, templates_undo_rule);
  check(TemplatesIntent{TemplatesIntent::previewText{""}}, templates_preview_empty);
  check(ProblemReportIntent{ProblemReportIntent::includeDiagnostics{true}}, report_include_diagnostics);
  check(ProblemReportIntent{ProblemReportIntent::done{}}, report_done);
  check(DictionaryIntent{DictionaryIntent::searchChanged{""}}, dictionary_search_empty);
  check(DictionaryIntent{DictionaryIntent::delete_{"w"}}, dictionary_delete_w);
  check(ServiceIntent::howToUpdate, service_how_to_update);

  // Their states.
  check(ServiceState{std::nullopt, std::nullopt, std::nullopt, true, std::nullopt}, service_bare);
  check(ServiceState{ServiceBanner::slow, "Slow",
                     ServiceControl{"i", "T", ControlRole{ControlRole::quiet{}}, ServiceIntent::howToUpdate}, false,
                     "a@b"},
        service_slow);
  check(TemplatesState{"H", "", TemplatesBody{TemplatesBody::reading{}}, std::nullopt, false, "", {}, std::nullopt},
        templates_reading);
  check(ProblemReportBody{ProblemReportBody::sent{"R-1"}}, report_sent);
  const auto add = [](SnippetsIntent intent) {
    return SnippetsControl{"s.add", "Add", ControlRole{ControlRole::primary{}}, std::move(intent), true, false};
  };
  check(SnippetsBody{SnippetsBody::rows{
            "Yours",
            {SnippetRow{"7", "brb", "be right back", add(SnippetsIntent{SnippetsIntent::edit{"7"}}),
                        add(SnippetsIntent{SnippetsIntent::delete_{"7"}}), "Edit", "Delete", false}}}},
        snippets_rows);
  check(SnippetsConfirmation{SnippetsConfirmationKind::discard, "Discard?", std::nullopt, {}}, snippets_discard);
  check(EditorHeading{3, "Hi", HeadingStatus::kept, std::nullopt,
                      TemplatesControl{"r", "", ControlRole{ControlRole::quiet{}},
                                       TemplatesIntent{TemplatesIntent::removeHeading{3}}, true, false, "x"}},
        editor_heading);
};

}  // namespace velunor::ffi::value_cases::library_screens

// The shared display pieces and the library, problem report and service
// screens' values as the core writes and reads them: the same bytes as the
// shell's table.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/library_screens_cases.hpp"
#include "velunor/ffi/generated/library_screens_converters.hpp"
#include "velunor/ffi/generated/screen_shared_converters.hpp"

namespace velunor::ffi::library_screens_values {
namespace {

using namespace features::generated;
using protocol::copy::TextSegment;
using testing::Bytes;
using testing::expect_golden;
using testing::lift_failure;
using testing::lowered;
using HoldKey = protocol::generated::ReliabilityHotkeyKey;
namespace cases = value_cases::library_screens;

TEST(ScreenPieceValues, SegmentsRolesAndKeys) {
  EXPECT_EQ(lowered(TextSegment::text("Hold ")), cases::segment_text_hold);
  EXPECT_EQ(lowered(TextSegment::key("fn")), cases::segment_key_fn);

  expect_golden(ControlRole{ControlRole::primary{}}, cases::role_primary);
  expect_golden(ControlRole{ControlRole::quiet{}}, cases::role_quiet);
  expect_golden(ControlRole{ControlRole::choice{true}}, cases::role_choice_on);

  expect_golden(HoldKey{HoldKey::fn}, cases::key_fn);
  expect_golden(HoldKey{HoldKey::rightShift}, cases::key_right_shift);
  expect_golden(HoldKey{HoldKey::f1}, cases::key_f1);
  expect_golden(HoldKey{HoldKey::f20}, cases::key_f20);

  expect_golden(MainPane::settings, cases::main_pane_settings);
  expect_golden(SettingsPane::privacy, cases::settings_pane_privacy);
  expect_golden(MicrophonePick{MicrophonePick::systemDefault{}}, cases::pick_system_default);
  expect_golden(MicrophonePick{MicrophonePick::input{"usb-1"}}, cases::pick_usb_1);
}

TEST(LibraryScreenValues, IntentsAsTheirBytes) {
  expect_golden(SnippetsIntent{SnippetsIntent::edit{""}}, cases::snippets_edit_empty);
  expect_golden(SnippetsIntent{SnippetsIntent::confirmationDismissed{}}, cases::snippets_confirmation_dismissed);
  expect_golden(SnippetsIntent{SnippetsIntent::expansionChanged{"x"}}, cases::snippets_expansion_x);
  expect_golden(TemplatesIntent{TemplatesIntent::editHeading{2, "A"}}, cases::templates_edit_heading_2_a);
  expect_golden(TemplatesIntent{TemplatesIntent::adoptStarter{protocol::generated::StarterId::email}},
                cases::templates_adopt_email);
  expect_golden(TemplatesIntent{TemplatesIntent::undoRule{"t", "b"}}, cases::templates_undo_rule);
  expect_golden(TemplatesIntent{TemplatesIntent::previewText{""}}, cases::templates_preview_empty);
  expect_golden(ProblemReportIntent{ProblemReportIntent::includeDiagnostics{true}}, cases::report_include_diagnostics);
  expect_golden(ProblemReportIntent{ProblemReportIntent::done{}}, cases::report_done);
  expect_golden(DictionaryIntent{DictionaryIntent::searchChanged{""}}, cases::dictionary_search_empty);
  expect_golden(DictionaryIntent{DictionaryIntent::delete_{"w"}}, cases::dictionary_delete_w);
  expect_golden(ServiceIntent{ServiceIntent::howToUpdate}, cases::service_how_to_update);
}

TEST(LibraryScreenValues, ReadsThatFail) {
  const std::map<std::string_view, std::string (*)(const Bytes&)> read_as{
      {"TemplatesIntent", lift_failure<TemplatesIntent>},
      {"SnippetsIntent", lift_failure<SnippetsIntent>},
      {"DictionaryIntent", lift_failure<DictionaryIntent>},
      {"ServiceIntent", lift_failure<ServiceIntent>},
      {"ProblemReportIntent", lift_failure<ProblemReportIntent>},
      {"ControlRole", lift_failure<ControlRole>},
      {"HoldKey", lift_failure<HoldKey>},
      {"MicrophonePick", lift_failure<MicrophonePick>}};
  for (const auto& row : cases::reads) {
    SCOPED_TRACE(row.type);
    EXPECT_EQ(read_as.at(row.type)(row.bytes), row.core);
  }
}

SnippetsControl snippets_control(SnippetsIntent intent) {
  return {"s.add", "Add", ControlRole{ControlRole::primary{}}, std::move(intent), true, false};
}

TEST(LibraryScreenValues, StatesAsTheirBytes) {
  EXPECT_EQ(lowered(ServiceState{std::nullopt, std::nullopt, std::nullopt, true, std::nullopt}), cases::service_bare);
  EXPECT_EQ(lowered(ServiceState{
                ServiceBanner::slow, "Slow",
                ServiceControl{"i", "T", ControlRole{ControlRole::quiet{}}, ServiceIntent::howToUpdate}, false, "a@b"}),
            cases::service_slow);
  EXPECT_EQ(lowered(TemplatesState{
                "H", "", TemplatesBody{TemplatesBody::reading{}}, std::nullopt, false, "", {}, std::nullopt}),
            cases::templates_reading);
  EXPECT_EQ(lowered(ProblemReportBody{ProblemReportBody::sent{"R-1"}}), cases::report_sent);

  const SnippetRow row{"7",
                       "brb",
                       "be right back",
                       snippets_control(SnippetsIntent{SnippetsIntent::edit{"7"}}),
                       snippets_control(SnippetsIntent{SnippetsIntent::delete_{"7"}}),
                       "Edit",
                       "Delete",
                       false};
  EXPECT_EQ(lowered(SnippetsBody{SnippetsBody::rows{"Yours", {row}}}), cases::snippets_rows);
  EXPECT_EQ(lowered(SnippetsConfirmation{SnippetsConfirmationKind::discard, "Discard?", std::nullopt, {}}),
            cases::snippets_discard);
  EXPECT_EQ(
      lowered(EditorHeading{3, "Hi", HeadingStatus::kept, std::nullopt,
                            TemplatesControl{"r", "", ControlRole{ControlRole::quiet{}},
                                             TemplatesIntent{TemplatesIntent::removeHeading{3}}, true, false, "x"}}),
      cases::editor_heading);
}

}  // namespace
}  // namespace velunor::ffi::library_screens_values

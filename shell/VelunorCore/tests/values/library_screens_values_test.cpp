// The shared display pieces and the library, problem report and service
// screens' values as the shell writes and reads them: the same bytes as the
// core's table.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "VelunorCore/generated/library_screens_converters.hpp"
#include "VelunorCore/generated/screen_shared_converters.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/library_screens_cases.hpp"

namespace VelunorCore::libraryScreensValues {
namespace {

using testing::Bytes;
using testing::expectGolden;
using testing::readBack;
using testing::readFailure;

namespace cases = velunor::ffi::value_cases::library_screens;

TEST(ScreenPieceValues, SegmentsRolesAndKeys) {
  EXPECT_EQ(readBack<TextSegment>(cases::segment_text_hold), (TextSegment{TextSegment::text{"Hold "}}));
  EXPECT_EQ(readBack<TextSegment>(cases::segment_key_fn), (TextSegment{TextSegment::key{"fn"}}));

  expectGolden(ControlRole{ControlRole::primary{}}, cases::role_primary);
  expectGolden(ControlRole{ControlRole::quiet{}}, cases::role_quiet);
  expectGolden(ControlRole{ControlRole::choice{true}}, cases::role_choice_on);

  expectGolden(HoldKey::fn, cases::key_fn);
  expectGolden(HoldKey::rightShift, cases::key_right_shift);
  expectGolden(HoldKey::f1, cases::key_f1);
  expectGolden(HoldKey::f20, cases::key_f20);

  expectGolden(MainPane::settings, cases::main_pane_settings);
  expectGolden(SettingsPane::privacy, cases::settings_pane_privacy);
  expectGolden(MicrophonePick{MicrophonePick::systemDefault{}}, cases::pick_system_default);
  expectGolden(MicrophonePick{MicrophonePick::input{"usb-1"}}, cases::pick_usb_1);
}

TEST(LibraryScreenValues, IntentsAsTheirBytes) {
  expectGolden(SnippetsIntent{SnippetsIntent::edit{""}}, cases::snippets_edit_empty);
  expectGolden(SnippetsIntent{SnippetsIntent::confirmationDismissed{}}, cases::snippets_confirmation_dismissed);
  expectGolden(SnippetsIntent{SnippetsIntent::expansionChanged{"x"}}, cases::snippets_expansion_x);
  expectGolden(TemplatesIntent{TemplatesIntent::editHeading{2, "A"}}, cases::templates_edit_heading_2_a);
  expectGolden(TemplatesIntent{TemplatesIntent::adoptStarter{StarterId::email}}, cases::templates_adopt_email);
  expectGolden(TemplatesIntent{TemplatesIntent::undoRule{"t", "b"}}, cases::templates_undo_rule);
  expectGolden(TemplatesIntent{TemplatesIntent::previewText{""}}, cases::templates_preview_empty);
  expectGolden(ProblemReportIntent{ProblemReportIntent::includeDiagnostics{true}}, cases::report_include_diagnostics);
  expectGolden(ProblemReportIntent{ProblemReportIntent::done{}}, cases::report_done);
  expectGolden(DictionaryIntent{DictionaryIntent::searchChanged{""}}, cases::dictionary_search_empty);
  expectGolden(DictionaryIntent{DictionaryIntent::delete_{"w"}}, cases::dictionary_delete_w);
  expectGolden(ServiceIntent{ServiceIntent::howToUpdate}, cases::service_how_to_update);
}

TEST(LibraryScreenValues, ReadsThatFail) {
  const std::map<std::string_view, std::string (*)(const Bytes&)> readAs{
      {"TemplatesIntent", readFailure<TemplatesIntent>},
      {"SnippetsIntent", readFailure<SnippetsIntent>},
      {"DictionaryIntent", readFailure<DictionaryIntent>},
      {"ServiceIntent", readFailure<ServiceIntent>},
      {"ProblemReportIntent", readFailure<ProblemReportIntent>},
      {"ControlRole", readFailure<ControlRole>},
      {"HoldKey", readFailure<HoldKey>},
      {"MicrophonePick", readFailure<MicrophonePick>}};
  for (const auto& row : cases::reads) {
    SCOPED_TRACE(row.type);
    EXPECT_EQ(readAs.at(row.type)(row.bytes), row.shell);
  }
  // The core only writes text segments.
  EXPECT_EQ(readFailure<TextSegment>({0, 0, 0, 3}), velunor::ffi::value_cases::refusal::shell_bad_case);
}

SnippetsControl snippetsControl(SnippetsIntent intent) {
  return {"s.add", "Add", ControlRole{ControlRole::primary{}}, std::move(intent), true, false};
}

TEST(LibraryScreenValues, StatesAsTheirBytes) {
  EXPECT_EQ(readBack<ServiceState>(cases::service_bare),
            (ServiceState{std::nullopt, std::nullopt, std::nullopt, true, std::nullopt}));
  EXPECT_EQ(readBack<ServiceState>(cases::service_slow),
            (ServiceState{ServiceBanner::slow, "Slow",
                          ServiceControl{"i", "T", ControlRole{ControlRole::quiet{}}, ServiceIntent::howToUpdate},
                          false, "a@b"}));
  EXPECT_EQ(
      readBack<TemplatesState>(cases::templates_reading),
      (TemplatesState{"H", "", TemplatesBody{TemplatesBody::reading{}}, std::nullopt, false, "", {}, std::nullopt}));
  EXPECT_EQ(readBack<ProblemReportBody>(cases::report_sent), (ProblemReportBody{ProblemReportBody::sent{"R-1"}}));

  const SnippetRow row{"7",
                       "brb",
                       "be right back",
                       snippetsControl(SnippetsIntent{SnippetsIntent::edit{"7"}}),
                       snippetsControl(SnippetsIntent{SnippetsIntent::delete_{"7"}}),
                       "Edit",
                       "Delete",
                       false};
  EXPECT_EQ(readBack<SnippetsBody>(cases::snippets_rows), (SnippetsBody{SnippetsBody::rows{"Yours", {row}}}));
  EXPECT_EQ(readBack<SnippetsConfirmation>(cases::snippets_discard),
            (SnippetsConfirmation{SnippetsConfirmationKind::discard, "Discard?", std::nullopt, {}}));
  EXPECT_EQ(readBack<EditorHeading>(cases::editor_heading),
            (EditorHeading{3, "Hi", HeadingStatus::kept, std::nullopt,
                           TemplatesControl{"r", "", ControlRole{ControlRole::quiet{}},
                                            TemplatesIntent{TemplatesIntent::removeHeading{3}}, true, false, "x"}}));
}

}  // namespace
}  // namespace VelunorCore::libraryScreensValues

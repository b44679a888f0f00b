// The shared display pieces and the library, problem report and service
// screens' values as the core writes and reads them: the same bytes as the
// shell's table.

#include <gtest/gtest.h>

#include <string>

#include "values/value_tables.hpp"
#include "velunor/ffi/generated/library_screens_converters.hpp"
#include "velunor/ffi/generated/screen_shared_converters.hpp"

namespace velunor::ffi::library_screens_values {
namespace {

using namespace features::generated;
using protocol::copy::TextSegment;
using testing::bytes;
using testing::Bytes;
using testing::expect_golden;
using testing::lift;
using testing::lift_failure;
using testing::lowered;
using testing::text;
using HoldKey = protocol::generated::ReliabilityHotkeyKey;

TEST(ScreenPieceValues, SegmentsRolesAndKeys) {
  EXPECT_EQ(lowered(TextSegment::text("Hold ")), bytes({{0, 0, 0, 1}, text("Hold ")}));
  EXPECT_EQ(lowered(TextSegment::key("fn")), bytes({{0, 0, 0, 2}, text("fn")}));

  expect_golden(ControlRole{ControlRole::primary{}}, {0, 0, 0, 1});
  expect_golden(ControlRole{ControlRole::quiet{}}, {0, 0, 0, 3});
  expect_golden(ControlRole{ControlRole::choice{true}}, {0, 0, 0, 4, 1});

  // The function keys are their number plus 12.
  expect_golden(HoldKey{HoldKey::fn}, {0, 0, 0, 1});
  expect_golden(HoldKey{HoldKey::rightShift}, {0, 0, 0, 0x0C});
  expect_golden(HoldKey{HoldKey::f1}, {0, 0, 0, 0x0D});
  expect_golden(HoldKey{HoldKey::f20}, {0, 0, 0, 0x20});

  expect_golden(MainPane::settings, {0, 0, 0, 6});
  expect_golden(SettingsPane::privacy, {0, 0, 0, 7});
  expect_golden(MicrophonePick{MicrophonePick::systemDefault{}}, {0, 0, 0, 1});
  expect_golden(MicrophonePick{MicrophonePick::input{"usb-1"}}, bytes({{0, 0, 0, 2}, text("usb-1")}));
}

TEST(LibraryScreenValues, IntentsAsTheirBytes) {
  expect_golden(SnippetsIntent{SnippetsIntent::edit{""}}, {0, 0, 0, 4, 0, 0, 0, 0});
  expect_golden(SnippetsIntent{SnippetsIntent::confirmationDismissed{}}, {0, 0, 0, 22});
  expect_golden(SnippetsIntent{SnippetsIntent::expansionChanged{"x"}}, bytes({{0, 0, 0, 21}, text("x")}));
  // The index byte, then the text.
  expect_golden(TemplatesIntent{TemplatesIntent::editHeading{2, "A"}}, {0, 0, 0, 0x0D, 2, 0, 0, 0, 1, 'A'});
  expect_golden(TemplatesIntent{TemplatesIntent::adoptStarter{protocol::generated::StarterId::email}},
                {0, 0, 0, 6, 0, 0, 0, 1});
  expect_golden(TemplatesIntent{TemplatesIntent::undoRule{"t", "b"}}, bytes({{0, 0, 0, 26}, text("t"), text("b")}));
  expect_golden(TemplatesIntent{TemplatesIntent::previewText{""}}, {0, 0, 0, 29, 0, 0, 0, 0});
  expect_golden(ProblemReportIntent{ProblemReportIntent::includeDiagnostics{true}}, {0, 0, 0, 5, 1});
  expect_golden(ProblemReportIntent{ProblemReportIntent::done{}}, {0, 0, 0, 15});
  expect_golden(DictionaryIntent{DictionaryIntent::searchChanged{""}}, {0, 0, 0, 17, 0, 0, 0, 0});
  expect_golden(DictionaryIntent{DictionaryIntent::delete_{"w"}}, bytes({{0, 0, 0, 5}, text("w")}));
  expect_golden(ServiceIntent{ServiceIntent::howToUpdate}, {0, 0, 0, 1});
}

TEST(LibraryScreenValues, ReadsThatFail) {
  const struct {
    std::string failure;
    std::string expected;
  } rows[] = {
      {lift_failure<TemplatesIntent>({0, 0, 0, 30}), "Invalid TemplatesIntent enum value: 30"},
      {lift_failure<SnippetsIntent>({0, 0, 0, 23}), "Invalid SnippetsIntent enum value: 23"},
      {lift_failure<DictionaryIntent>({0, 0, 0, 0}), "Invalid DictionaryIntent enum value: 0"},
      {lift_failure<ServiceIntent>({0, 0, 0, 2}), "Invalid ServiceIntent enum value: 2"},
      {lift_failure<ProblemReportIntent>({0, 0, 0, 5, 2}), "unexpected byte for Boolean"},
      {lift_failure<ControlRole>({0, 0, 0, 4, 2}), "unexpected byte for Boolean"},
      {lift_failure<ControlRole>({0, 0, 0, 5}), "Invalid ControlRole enum value: 5"},
      {lift_failure<HoldKey>({0, 0, 0, 0x21}), "Invalid HoldKey enum value: 33"},
      {lift_failure<HoldKey>({0, 0, 0, 0}), "Invalid HoldKey enum value: 0"},
      {lift_failure<MicrophonePick>({0, 0, 0, 3}), "Invalid MicrophonePick enum value: 3"},
      {lift_failure<TemplatesIntent>({0, 0, 0, 0x0D, 2, 0, 0, 0, 2, 'A'}),
       "not enough bytes remaining in buffer (1 < 2)"},
      {lift_failure<SnippetsIntent>({0, 0, 0, 1, 0}), "junk data left in buffer after lifting (count: 1)"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected);
}

SnippetsControl snippets_control(SnippetsIntent intent) {
  return {"s.add", "Add", ControlRole{ControlRole::primary{}}, std::move(intent), true, false};
}

Bytes snippets_control_bytes(const Bytes& intent) {
  return bytes({text("s.add"), text("Add"), {0, 0, 0, 1}, intent, {1, 0}});
}

TEST(LibraryScreenValues, StatesAsTheirBytes) {
  // No banner, sentence or control and no address: the four absent options
  // around the one updateRequired byte.
  EXPECT_EQ(lowered(ServiceState{std::nullopt, std::nullopt, std::nullopt, true, std::nullopt}),
            (Bytes{0, 0, 0, 1, 0}));
  EXPECT_EQ(lowered(ServiceState{
                ServiceBanner::slow, "Slow",
                ServiceControl{"i", "T", ControlRole{ControlRole::quiet{}}, ServiceIntent::howToUpdate}, false, "a@b"}),
            bytes({{1, 0, 0, 0, 4},
                   {1},
                   text("Slow"),
                   {1},
                   text("i"),
                   text("T"),
                   {0, 0, 0, 3},
                   {0, 0, 0, 1},
                   {0},
                   {1},
                   text("a@b")}));

  // A templates state whose body is reading writes only the number 1 for it.
  EXPECT_EQ(lowered(TemplatesState{
                "H", "", TemplatesBody{TemplatesBody::reading{}}, std::nullopt, false, "", {}, std::nullopt}),
            bytes({text("H"), {0, 0, 0, 0}, {0, 0, 0, 1}, {0}, {0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0}}));
  EXPECT_EQ(lowered(ProblemReportBody{ProblemReportBody::sent{"R-1"}}), bytes({{0, 0, 0, 3}, text("R-1")}));

  const SnippetRow row{"7",
                       "brb",
                       "be right back",
                       snippets_control(SnippetsIntent{SnippetsIntent::edit{"7"}}),
                       snippets_control(SnippetsIntent{SnippetsIntent::delete_{"7"}}),
                       "Edit",
                       "Delete",
                       false};
  EXPECT_EQ(lowered(SnippetsBody{SnippetsBody::rows{"Yours", {row}}}),
            bytes({{0, 0, 0, 4},
                   text("Yours"),
                   {0, 0, 0, 1},
                   text("7"),
                   text("brb"),
                   text("be right back"),
                   snippets_control_bytes(bytes({{0, 0, 0, 4}, text("7")})),
                   snippets_control_bytes(bytes({{0, 0, 0, 5}, text("7")})),
                   text("Edit"),
                   text("Delete"),
                   {0}}));
  EXPECT_EQ(lowered(SnippetsConfirmation{SnippetsConfirmationKind::discard, "Discard?", std::nullopt, {}}),
            bytes({{0, 0, 0, 2}, text("Discard?"), {0}, {0, 0, 0, 0}}));
  EXPECT_EQ(
      lowered(EditorHeading{3, "Hi", HeadingStatus::kept, std::nullopt,
                            TemplatesControl{"r", "", ControlRole{ControlRole::quiet{}},
                                             TemplatesIntent{TemplatesIntent::removeHeading{3}}, true, false, "x"}}),
      bytes({{3},
             text("Hi"),
             {0, 0, 0, 2},
             {0},
             text("r"),
             {0, 0, 0, 0},
             {0, 0, 0, 3},
             {0, 0, 0, 14, 3},
             {1, 0},
             {1},
             text("x")}));
}

}  // namespace
}  // namespace velunor::ffi::library_screens_values

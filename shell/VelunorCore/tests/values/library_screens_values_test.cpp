// The shared display pieces and the library, problem report and service
// screens' values as the shell writes and reads them: the same bytes as the
// core's table.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/library_screens_converters.hpp"
#include "VelunorCore/generated/screen_shared_converters.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore::libraryScreensValues {
namespace {

using testing::bytes;
using testing::Bytes;
using testing::expectGolden;
using testing::readBack;
using testing::readFailure;
using testing::text;

const std::string badCase = "Raw enum value doesn't match any cases";

TEST(ScreenPieceValues, SegmentsRolesAndKeys) {
  EXPECT_EQ(readBack<TextSegment>(bytes({{0, 0, 0, 1}, text("Hold ")})), (TextSegment{TextSegment::text{"Hold "}}));
  EXPECT_EQ(readBack<TextSegment>(bytes({{0, 0, 0, 2}, text("fn")})), (TextSegment{TextSegment::key{"fn"}}));

  expectGolden(ControlRole{ControlRole::primary{}}, {0, 0, 0, 1});
  expectGolden(ControlRole{ControlRole::quiet{}}, {0, 0, 0, 3});
  expectGolden(ControlRole{ControlRole::choice{true}}, {0, 0, 0, 4, 1});

  expectGolden(HoldKey::fn, {0, 0, 0, 1});
  expectGolden(HoldKey::rightShift, {0, 0, 0, 0x0C});
  expectGolden(HoldKey::f1, {0, 0, 0, 0x0D});
  expectGolden(HoldKey::f20, {0, 0, 0, 0x20});

  expectGolden(MainPane::settings, {0, 0, 0, 6});
  expectGolden(SettingsPane::privacy, {0, 0, 0, 7});
  expectGolden(MicrophonePick{MicrophonePick::systemDefault{}}, {0, 0, 0, 1});
  expectGolden(MicrophonePick{MicrophonePick::input{"usb-1"}}, bytes({{0, 0, 0, 2}, text("usb-1")}));
}

TEST(LibraryScreenValues, IntentsAsTheirBytes) {
  expectGolden(SnippetsIntent{SnippetsIntent::edit{""}}, {0, 0, 0, 4, 0, 0, 0, 0});
  expectGolden(SnippetsIntent{SnippetsIntent::confirmationDismissed{}}, {0, 0, 0, 22});
  expectGolden(SnippetsIntent{SnippetsIntent::expansionChanged{"x"}}, bytes({{0, 0, 0, 21}, text("x")}));
  expectGolden(TemplatesIntent{TemplatesIntent::editHeading{2, "A"}}, {0, 0, 0, 0x0D, 2, 0, 0, 0, 1, 'A'});
  expectGolden(TemplatesIntent{TemplatesIntent::adoptStarter{StarterId::email}}, {0, 0, 0, 6, 0, 0, 0, 1});
  expectGolden(TemplatesIntent{TemplatesIntent::undoRule{"t", "b"}}, bytes({{0, 0, 0, 26}, text("t"), text("b")}));
  expectGolden(TemplatesIntent{TemplatesIntent::previewText{""}}, {0, 0, 0, 29, 0, 0, 0, 0});
  expectGolden(ProblemReportIntent{ProblemReportIntent::includeDiagnostics{true}}, {0, 0, 0, 5, 1});
  expectGolden(ProblemReportIntent{ProblemReportIntent::done{}}, {0, 0, 0, 15});
  expectGolden(DictionaryIntent{DictionaryIntent::searchChanged{""}}, {0, 0, 0, 17, 0, 0, 0, 0});
  expectGolden(DictionaryIntent{DictionaryIntent::delete_{"w"}}, bytes({{0, 0, 0, 5}, text("w")}));
  expectGolden(ServiceIntent{ServiceIntent::howToUpdate}, {0, 0, 0, 1});

  const struct {
    std::string failure;
    std::string expected;
  } rows[] = {
      {readFailure<TemplatesIntent>({0, 0, 0, 30}), badCase},
      {readFailure<ServiceIntent>({0, 0, 0, 2}), badCase},
      {readFailure<HoldKey>({0, 0, 0, 0x21}), badCase},
      {readFailure<MicrophonePick>({0, 0, 0, 3}), badCase},
      {readFailure<TextSegment>({0, 0, 0, 3}), badCase},
      {readFailure<TemplatesIntent>({0, 0, 0, 0x0D, 2, 0, 0, 0, 2, 'A'}),
       "Reading the requested value would read past the end of the buffer"},
      {readFailure<SnippetsIntent>({0, 0, 0, 1, 0}), "The buffer still has data after lifting its containing value"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected);
}

SnippetsControl snippetsControl(SnippetsIntent intent) {
  return {"s.add", "Add", ControlRole{ControlRole::primary{}}, std::move(intent), true, false};
}

Bytes snippetsControlBytes(const Bytes& intent) {
  return bytes({text("s.add"), text("Add"), {0, 0, 0, 1}, intent, {1, 0}});
}

TEST(LibraryScreenValues, StatesAsTheirBytes) {
  EXPECT_EQ(readBack<ServiceState>({0, 0, 0, 1, 0}),
            (ServiceState{std::nullopt, std::nullopt, std::nullopt, true, std::nullopt}));
  EXPECT_EQ(readBack<ServiceState>(bytes({{1, 0, 0, 0, 4},
                                          {1},
                                          text("Slow"),
                                          {1},
                                          text("i"),
                                          text("T"),
                                          {0, 0, 0, 3},
                                          {0, 0, 0, 1},
                                          {0},
                                          {1},
                                          text("a@b")})),
            (ServiceState{ServiceBanner::slow, "Slow",
                          ServiceControl{"i", "T", ControlRole{ControlRole::quiet{}}, ServiceIntent::howToUpdate},
                          false, "a@b"}));
  EXPECT_EQ(
      readBack<TemplatesState>(
          bytes({text("H"), {0, 0, 0, 0}, {0, 0, 0, 1}, {0}, {0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0}})),
      (TemplatesState{"H", "", TemplatesBody{TemplatesBody::reading{}}, std::nullopt, false, "", {}, std::nullopt}));
  EXPECT_EQ(readBack<ProblemReportBody>(bytes({{0, 0, 0, 3}, text("R-1")})),
            (ProblemReportBody{ProblemReportBody::sent{"R-1"}}));

  const SnippetRow row{"7",
                       "brb",
                       "be right back",
                       snippetsControl(SnippetsIntent{SnippetsIntent::edit{"7"}}),
                       snippetsControl(SnippetsIntent{SnippetsIntent::delete_{"7"}}),
                       "Edit",
                       "Delete",
                       false};
  EXPECT_EQ(readBack<SnippetsBody>(bytes({{0, 0, 0, 4},
                                          text("Yours"),
                                          {0, 0, 0, 1},
                                          text("7"),
                                          text("brb"),
                                          text("be right back"),
                                          snippetsControlBytes(bytes({{0, 0, 0, 4}, text("7")})),
                                          snippetsControlBytes(bytes({{0, 0, 0, 5}, text("7")})),
                                          text("Edit"),
                                          text("Delete"),
                                          {0}})),
            (SnippetsBody{SnippetsBody::rows{"Yours", {row}}}));
  EXPECT_EQ(readBack<SnippetsConfirmation>(bytes({{0, 0, 0, 2}, text("Discard?"), {0}, {0, 0, 0, 0}})),
            (SnippetsConfirmation{SnippetsConfirmationKind::discard, "Discard?", std::nullopt, {}}));
  EXPECT_EQ(readBack<EditorHeading>(bytes({{3},
                                           text("Hi"),
                                           {0, 0, 0, 2},
                                           {0},
                                           text("r"),
                                           {0, 0, 0, 0},
                                           {0, 0, 0, 3},
                                           {0, 0, 0, 14, 3},
                                           {1, 0},
                                           {1},
                                           text("x")})),
            (EditorHeading{3, "Hi", HeadingStatus::kept, std::nullopt,
                           TemplatesControl{"r", "", ControlRole{ControlRole::quiet{}},
                                            TemplatesIntent{TemplatesIntent::removeHeading{3}}, true, false, "x"}}));
}

}  // namespace
}  // namespace VelunorCore::libraryScreensValues

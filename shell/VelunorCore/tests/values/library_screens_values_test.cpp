// The shared display pieces and the library, problem report and service
// screens' values: the families' shared cases as the shell makes, writes and
// reads them (the core checks the same list), and the reads the shell
// refuses in its own words.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "VelunorCore/generated/library_screens_converters.hpp"
#include "VelunorCore/generated/screen_shared_converters.hpp"
#include "VelunorCore/testing/generated/library_screens_cases.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/library_screens_cases.hpp"

namespace VelunorCore::libraryScreensValues {
namespace {

using testing::Bytes;
using testing::expectCases;
using testing::readFailure;

namespace cases = velunor::ffi::value_cases::library_screens;

TEST(LibraryScreenValues, EveryCaseAsItsBytes) { expectCases(cases::each_case); }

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

}  // namespace
}  // namespace VelunorCore::libraryScreensValues

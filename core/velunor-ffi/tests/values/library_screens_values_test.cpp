// The shared display pieces and the library, problem report and service
// screens' values: the families' shared cases as the core makes, writes and
// reads them (the shell checks the same list), and the reads the core
// refuses in its own words.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/library_screens_cases.hpp"
#include "velunor/ffi/generated/library_screens_converters.hpp"
#include "velunor/ffi/generated/screen_shared_converters.hpp"
#include "velunor/ffi/testing/value_cases/generated/library_screens_core.hpp"

namespace velunor::ffi::library_screens_values {
namespace {

using namespace features::generated;
using testing::Bytes;
using testing::expect_cases;
using testing::lift_failure;
using HoldKey = protocol::generated::ReliabilityHotkeyKey;
namespace cases = value_cases::library_screens;

TEST(LibraryScreenValues, EveryCaseAsItsBytes) { expect_cases(cases::each_case); }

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

}  // namespace
}  // namespace velunor::ffi::library_screens_values

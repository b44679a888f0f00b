// The content screens' whole states, intents and the system notices: the
// shared list of cases as the core makes, writes and reads them (the shell
// checks the same list; the states only go out, so the core has writers and
// no readers for them), and the reads that must fail, cut buffers among
// them, in the core's own words.

#include <gtest/gtest.h>

#include <string>

#include "velunor/ffi/testing/value_cases/content_screen_bytes.hpp"
#include "values/value_tables.hpp"
#include "velunor/ffi/generated/home_and_account_converters.hpp"
#include "velunor/ffi/generated/library_screens_converters.hpp"
#include "velunor/ffi/generated/notices_converters.hpp"
#include "velunor/ffi/testing/value_cases/generated/home_and_account_core.hpp"
#include "velunor/ffi/testing/value_cases/generated/library_screens_core.hpp"
#include "velunor/ffi/testing/value_cases/generated/notices_core.hpp"

namespace velunor::ffi::content_screen_values {
namespace {

using namespace features::generated;
using features::notices::NoticeUpdate;
using features::notices::SystemNotice;
using features::notices::SystemNoticeContent;
using testing::bytes;
using testing::Bytes;
using testing::expect_cases;
using testing::lift_failure;
using testing::text;
namespace wire = testing::content_screen_bytes;

TEST(ContentScreenValues, EveryCaseAsItsBytes) { expect_cases(wire::each_case); }

TEST(ContentScreenValues, ReadsThatFail) {
  const struct {
    std::string failure;
    std::string expected;
  } rows[] = {
      {lift_failure<DictionaryIntent>({0, 0, 0, 20}), "Invalid DictionaryIntent enum value: 20"},
      {lift_failure<SnippetsIntent>({0, 0, 0, 0}), "Invalid SnippetsIntent enum value: 0"},
      {lift_failure<TemplatesIntent>({0, 0, 0, 0}), "Invalid TemplatesIntent enum value: 0"},
      {lift_failure<AccountIntent>({0, 0, 0, 0}), "Invalid AccountIntent enum value: 0"},
      {lift_failure<HomeIntent>({0, 0, 0, 0}), "Invalid HomeIntent enum value: 0"},
      {lift_failure<ProblemReportIntent>({0, 0, 0, 0}), "Invalid ProblemReportIntent enum value: 0"},
      {lift_failure<ProblemReportIntent>({0, 0, 0, 16}), "Invalid ProblemReportIntent enum value: 16"},
      {lift_failure<SystemNotice>({0, 0, 0, 3}), "Invalid SystemNotice enum value: 3"},
      {lift_failure<SystemNoticeContent>({0, 0, 0, 0}), "Invalid SystemNotice enum value: 0"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected);
}

// What the core reads of these screens, with one byte more and with its
// last byte cut off: the byte left over is named, and the cut read says how
// many bytes it wanted and how many were left.
template <typename T>
void expect_cuts_refused(const Bytes& whole, const std::string& cut) {
  Bytes longer = whole;
  longer.push_back(0);
  EXPECT_EQ(lift_failure<T>(longer), "junk data left in buffer after lifting (count: 1)");
  EXPECT_EQ(lift_failure<T>(Bytes(whole.begin(), whole.end() - 1)), cut);
}

TEST(ContentScreenValues, CutOrLeftOverBuffersRefused) {
  {
    SCOPED_TRACE("dictionary edit");
    expect_cuts_refused<DictionaryIntent>(bytes({{0, 0, 0, 4}, text("w1")}),
                                          "not enough bytes remaining in buffer (1 < 2)");
  }
  {
    SCOPED_TRACE("templates heading");
    expect_cuts_refused<TemplatesIntent>({0, 0, 0, 13, 3, 0, 0, 0, 1, 'a'},
                                         "not enough bytes remaining in buffer (0 < 1)");
  }
  {
    SCOPED_TRACE("templates cancel");
    expect_cuts_refused<TemplatesIntent>({0, 0, 0, 24}, "not enough bytes remaining in buffer (3 < 4)");
  }
  {
    SCOPED_TRACE("exact data shown");
    expect_cuts_refused<ProblemReportIntent>({0, 0, 0, 8, 1}, "not enough bytes remaining in buffer (0 < 1)");
  }
  {
    SCOPED_TRACE("update ready");
    expect_cuts_refused<NoticeUpdate>(wire::notice_update_ready(), "not enough bytes remaining in buffer (3 < 4)");
  }
  {
    SCOPED_TRACE("notice");
    expect_cuts_refused<SystemNoticeContent>(wire::notice_content(), "not enough bytes remaining in buffer (26 < 27)");
  }
}

}  // namespace
}  // namespace velunor::ffi::content_screen_values

#include <gtest/gtest.h>

#include "velunor/async/identifiers.hpp"
#include "velunor/async/wall_clock.hpp"

namespace velunor::async {
namespace {

TEST(UuidV4Text, ForcesVersionAndVariantBits) {
  std::array<std::uint8_t, 16> zeros{};
  EXPECT_EQ(identifiers::uuid_v4_text(zeros), "00000000-0000-4000-8000-000000000000");
  std::array<std::uint8_t, 16> ones;
  ones.fill(0xFF);
  EXPECT_EQ(identifiers::uuid_v4_text(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
}

TEST(UtcDate, CivilDatesAroundTheEpochAndLeapDays) {
  struct Case {
    std::int64_t ms;
    const char* date;
  };
  const Case cases[] = {
      {0, "1970-01-01"},
      {-1, "1969-12-31"},
      {86'399'999, "1970-01-01"},
      {86'400'000, "1970-01-02"},
      {951'782'400'000, "2000-02-29"},
      {253'402'300'799'000, "9999-12-31"},
      {-62'135'596'800'000, "0001-01-01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wall_clock::utc_date(c.ms), c.date) << c.ms;
  }
}

}  // namespace
}  // namespace velunor::async

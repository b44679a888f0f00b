#include <gtest/gtest.h>

#include <string>

#include "account_test_support.hpp"
#include "velunor/protocol/generated/bootstrap.hpp"

namespace velunor::protocol::generated {
namespace {

using account_test::expect_explained;

std::string notice(std::string_view id, std::string_view severity = "degraded",
                   std::string_view code = "transcriptionSlow", std::string_view rest = "") {
  return R"({"noticeId":")" + std::string(id) + R"(","severity":")" + std::string(severity) + R"(","code":")" +
         std::string(code) + R"(","startedAt":"2024-05-01T09:00:00Z")" + std::string(rest) + "}";
}

constexpr std::string_view kId = "7d444840-9dc0-41dd-a1b3-5f2c8a9e4b10";
constexpr std::string_view kNotUuid = "Filter at noticeId: expected a lowercase canonical UUID";

TEST(ServiceNotice, ReadsItsMembersInOrder) {
  expect_explained<ServiceNotice>({
      {notice(kId), "ok"},
      {notice(kId, "outage", "maintenance", R"(,"endsAt":"2024-05-01T11:00:00.000Z")"), "ok"},
      {notice("7D444840-9DC0-41DD-A1B3-5F2C8A9E4B10"), kNotUuid},
      {notice("7d444840-9dc0-01dd-a1b3-5f2c8a9e4b10"), kNotUuid},
      {notice("7d444840-9dc0-91dd-a1b3-5f2c8a9e4b10"), kNotUuid},
      {notice("{7d444840-9dc0-41dd-a1b3-5f2c8a9e4b10}"), kNotUuid},
      {notice("7d4448409dc041dda1b35f2c8a9e4b10"), kNotUuid},
      {notice(kId, "Outage"), "AnyOf at severity"},
      {notice(kId, "info", "Maintenance"), "AnyOf at code"},
      {R"({"noticeId":")" + std::string(kId) + R"(","severity":1,"code":"maintenance","startedAt":"2024-05-01T09:00:00Z"})",
       "AnyOf at severity"},
      {notice(kId, "info", "maintenance", R"(,"endsAt":null)"), "InvalidType at endsAt"},
      {R"({"noticeId":")" + std::string(kId) + R"(","severity":"info","code":"maintenance"})", "MissingKey at startedAt"},
  });
  auto open_ended = wire_test::decoded<ServiceNotice>(notice(kId, "info", "clientUpdateRequired"));
  ASSERT_TRUE(open_ended);
  ASSERT_NE(open_ended->decoded_json().if_object(), nullptr);
  EXPECT_EQ(open_ended->decoded_json().if_object()->size(), 4U);
  EXPECT_EQ(open_ended->code(), NoticeCode::clientUpdateRequired);
}

}  // namespace
}  // namespace velunor::protocol::generated

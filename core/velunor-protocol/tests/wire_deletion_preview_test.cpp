#include <gtest/gtest.h>

#include <string>

#include "account_test_support.hpp"
#include "velunor/protocol/generated/deletion_preview.hpp"

namespace velunor::protocol::generated {
namespace {

using account_test::expect_explained;

const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string preview(std::string_view effects, std::string_view token = kToken) {
  return R"({"effects":)" + std::string(effects) + R"(,"previewToken":")" + std::string(token) + "\"}";
}

constexpr std::string_view kOutOfOrder =
    "Filter at (root) on effects: effects must list devices, data and account, in that order";
constexpr std::string_view kBadToken = "Filter at previewToken: expected a string matching the RegExp ^[a-f0-9]{64}$";

TEST(DeletionPreview, EffectsStandInTheirFixedOrder) {
  expect_explained<DeletionPreview>({
      {preview(R"(["devices","data","account"])"), "ok"},
      {preview(R"(["data","devices","account"])"), kOutOfOrder},
      {preview("[]"), kOutOfOrder},
      {preview(R"(["devices","account"])"), kOutOfOrder},
      // Four effects pass the length check and meet the order check.
      {preview(R"(["devices","data","account","account"])"), kOutOfOrder},
      {preview(R"(["devices","data","account","account","data"])"),
       "Filter at effects: expected a value with a length of at most 4"},
      {preview(R"(["devices","Data","account"])"), "AnyOf at effects/1"},
      {preview(R"("devices")"), "InvalidType at effects"},
  });
}

TEST(DeletionPreview, TokenIsSixtyFourLowercaseHexDigits) {
  expect_explained<DeletionPreview>({
      {preview(R"(["devices","data","account"])", "A" + kToken.substr(1)), kBadToken},
      {preview(R"(["devices","data","account"])", kToken.substr(1)), kBadToken},
      {preview(R"(["devices","data","account"])", kToken + "0"), kBadToken},
      {preview(R"(["devices","data","account"])", "g" + kToken.substr(1)), kBadToken},
      {R"({"effects":["devices","data","account"],"previewToken":12})", "InvalidType at previewToken"},
      {R"({"effects":["devices","data","account"]})", "MissingKey at previewToken"},
      {R"({"previewToken":"00"})", "MissingKey at effects"},
  });
}

TEST(DeletionPreview, WritesBothMembersAndHidesTheToken) {
  const std::string extra =
      R"({"extra":true,"previewToken":")" + kToken + R"(","effects":["devices","data","account"]})";
  auto decoded = wire_test::decoded<DeletionPreview>(extra);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(runtime::schema::canonical_bytes(*decoded), preview(R"(["devices","data","account"])"));
  EXPECT_EQ(decoded->preview_token().text(), kToken);
  EXPECT_EQ(decoded->debug(), "DeletionPreview { effects: [devices, data, account], preview_token: [REDACTED] }");
  EXPECT_EQ(account_test::explained<DeletionPreview>(extra, wire_test::strict_context()), "UnexpectedKey at extra");
}

TEST(DeletionPreviewFamily, EveryTypeRoundTrips) {
  account_test::expect_round_trips({
      account_test::round_trip<DeletionEffect>(R"("data")"),
      account_test::round_trip<DeletionPreview>(preview(R"(["devices","data","account"])")),
  });
}

}  // namespace
}  // namespace velunor::protocol::generated

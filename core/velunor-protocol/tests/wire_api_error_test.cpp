#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "velunor/protocol/errors/api_error_code.hpp"
#include "velunor/protocol/generated/api_error.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using errors::ApiErrorCode;
using wire_test::expect_outcomes;

std::string display(ApiErrorCode code) {
  std::ostringstream out;
  out << code;
  return out.str();
}

TEST(ApiError, EachBodyDecodesAsItsOwnMemberWithItsStatus) {
  struct Case {
    std::string_view body;
    ApiErrorCode code;
    std::uint16_t status;
  };
  const Case cases[] = {
      {R"({"_tag":"Unauthenticated","reason":"expiredCredentials"})", ApiErrorCode::Unauthenticated, 401},
      {R"({"_tag":"DeviceProofRejected","reason":"nonceReused"})", ApiErrorCode::DeviceProofRejected, 401},
      {R"({"_tag":"Forbidden","reason":"notPermitted"})", ApiErrorCode::Forbidden, 403},
      {R"({"_tag":"NotFound","resource":"snippet"})", ApiErrorCode::NotFound, 404},
      {R"({"_tag":"Conflict","reason":"duplicatePhrase"})", ApiErrorCode::Conflict, 409},
      {R"({"_tag":"LimitExceeded","resource":"devices","max":3})", ApiErrorCode::LimitExceeded, 409},
      {R"({"_tag":"RequestTooLarge","limit":"body","maxBytes":65536})", ApiErrorCode::RequestTooLarge, 413},
      {R"({"_tag":"ValidationFailed","field":"name","rule":"required"})", ApiErrorCode::ValidationFailed, 422},
      {R"({"_tag":"UpgradeRequired","reason":"agentVersionTooOld"})", ApiErrorCode::UpgradeRequired, 426},
      {R"({"_tag":"RateLimited","retryAfterMs":1000})", ApiErrorCode::RateLimited, 429},
      {R"({"_tag":"WebhookRejected","reason":"replayed"})", ApiErrorCode::WebhookRejected, 400},
      {R"({"_tag":"ServiceUnavailable","reason":"draining"})", ApiErrorCode::ServiceUnavailable, 503},
      {R"({"_tag":"InternalError","traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})", ApiErrorCode::InternalError, 500},
      {R"({"_tag":"SessionLimitExceeded","scope":"user","max":1})", ApiErrorCode::SessionLimitExceeded, 409},
      {R"({"_tag":"ServerOverloaded"})", ApiErrorCode::ServerOverloaded, 503},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& [body, code, status] = cases[i];
    SCOPED_TRACE(body);
    auto error = runtime::schema::decode_canonical<ApiError>(body);
    ASSERT_TRUE(error) << error.error().display();
    EXPECT_EQ(errors::code(*error), code);
    EXPECT_EQ(static_cast<std::size_t>(code), i);
    EXPECT_EQ(errors::status(code), status);
    // The union adds no wrapper: its JSON is the member's own.
    EXPECT_EQ(runtime::schema::canonical_bytes(*error), body);
    EXPECT_EQ(error->canonical_json(), std::visit([](const auto& m) { return m.canonical_json(); }, error->value()));
    // The tag spells the code's name.
    EXPECT_NE(body.find("\"" + std::string(errors::name(code)) + "\""), std::string_view::npos);
    wire_test::expect_round_trip(*error);
  }
}

TEST(ApiError, AStatusDoesNotNameACode) {
  // A client takes a body only with its member's own status.
  auto not_found = runtime::schema::decode_canonical<ApiError>(R"({"_tag":"NotFound","resource":"dictionaryEntry"})");
  ASSERT_TRUE(not_found);
  EXPECT_EQ(errors::code(*not_found), ApiErrorCode::NotFound);
  EXPECT_EQ(errors::status(errors::code(*not_found)), 404);
  EXPECT_NE(errors::status(errors::code(*not_found)), 409);
  EXPECT_EQ(errors::status(ApiErrorCode::Conflict), errors::status(ApiErrorCode::SessionLimitExceeded));
  EXPECT_EQ(errors::status(ApiErrorCode::ServiceUnavailable), errors::status(ApiErrorCode::ServerOverloaded));
  EXPECT_EQ(display(ApiErrorCode::ValidationFailed), "ValidationFailed");
  EXPECT_EQ(not_found->debug(), "NotFound(NotFound { resource: dictionaryEntry, trace_id: None })");
}

TEST(ApiError, ReportsTheFailureOfTheMemberThatApplied) {
  expect_outcomes<ApiError>({
      // A member failure from inside a known body wins over fourteen tag mismatches.
      {R"({"_tag":"ValidationFailed","field":"first name","rule":"format"})", "Filter at field: expected a field path"},
      {R"({"_tag":"RequestTooLarge","limit":"Body","maxBytes":1})", "AnyOf at limit"},
      {R"({"_tag":"LimitExceeded","resource":"devices","max":0})", "Filter at max: expected a value greater than 0"},
      {R"({"_tag":"Unauthenticated"})", "MissingKey at reason"},
      // Every member fails on the tag alone.
      {R"({"_tag":"internalError"})", "AnyOf at (root)"},
      {R"({"_tag":"Teapot","reason":"draining"})", "AnyOf at (root)"},
      {R"({"_tag":7})", "AnyOf at (root)"},
      {"[]", "AnyOf at (root)"},
      {"null", "AnyOf at (root)"},
      // No tag at all: the first member reports the missing key, and that
      // is the first failure that is not a type mismatch.
      {R"({"traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})", "MissingKey at _tag"},
  });
  auto truncated = runtime::schema::decode_canonical<ApiError>(R"({"_tag":"NotFound",)");
  ASSERT_FALSE(truncated);
  EXPECT_NE(truncated.error().scan(), nullptr);
}

}  // namespace
}  // namespace velunor::protocol::generated

// The client error and its parts as the core writes and reads them: the same
// bytes as the shell's table, the reasons taken from error bodies, and the
// refusals of what only the core hands out.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/client_error_cases.hpp"
#include "velunor/ffi/errors.hpp"
#include "velunor/ffi/generated/client_error_converters.hpp"
#include "velunor/protocol/generated/dictation_actions.hpp"

namespace velunor::ffi {
namespace {

namespace pg = protocol::generated;
using client::close_frames::CloseFrameName;
using client::error::ClientError;
using client::error::IdentityFailure;
using client::error::LocalFailure;
using client::error::TransportFailure;
using client::operations::ControlOperation;
using testing::bytes;
using testing::Bytes;
using testing::decoded;
using testing::lift;
using testing::lift_failure;
using testing::lowered;
using testing::text;

namespace error_cases = value_cases::client_error;
constexpr std::string_view kActionId = error_cases::action_id;

pg::HelloRejected hello_rejected() {
  return decoded<pg::HelloRejected>(
      R"({"type":"helloRejected","error":{"_tag":"IncompatibleClient","reason":"agentVersionTooOld"},)"
      R"("supportedProtocolVersions":[2,3],"minimumAgentVersion":"2.0.0"})");
}

// Every case the shell reads back as written, with its bytes.
TEST(ClientErrorValues, EveryCaseAsItsBytesBothWays) {
  struct Row {
    ClientError error;
    Bytes golden;
  };
  const std::vector<Row> rows{
      {ClientError::UpgradeRefused{426, false}, error_cases::upgrade_refused_426},
      {ClientError::Incompatible{hello_rejected()}, error_cases::incompatible_too_old},
      {ClientError::Disconnected{}, error_cases::disconnected_bare},
      {ClientError::Disconnected{1000, CloseFrameName::sessionEnded}, error_cases::disconnected_session_ended},
      {ClientError::OutcomeUnknown{decoded<pg::ActionId>("\"" + std::string(kActionId) + "\"")},
       error_cases::outcome_unknown},
      {ClientError::indeterminate(ControlOperation::listDevices), error_cases::indeterminate_list_devices},
      {ClientError::transport(TransportFailure::timeout), error_cases::transport_timeout},
      {ClientError::cancelled(), error_cases::cancelled},
      {ClientError::protocol_violation(), error_cases::protocol_violation},
      {ClientError::local(LocalFailure::deviceKeyLocked), error_cases::local_device_key_locked},
      {ClientError::identity(IdentityFailure::requiresHostedSignIn), error_cases::identity_hosted_sign_in},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.error.display());
    EXPECT_EQ(lowered(row.error), row.golden);
    const auto back = lift<ClientError>(row.golden);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(*back, row.error);
  }
}

// The error body and the session failure cross as their reports, which the
// core only hands out: a report read back is refused once read in full.
TEST(ClientErrorValues, ErrorBodiesGoOutAsReportsAndNeverComeBackIn) {
  const auto body = decoded<pg::ApiError>(R"({"_tag":"ValidationFailed","field":"name","rule":"required"})");
  const Bytes& api = error_cases::api_required;
  EXPECT_EQ(lowered(ClientError::api(body)), api);
  const auto failure = decoded<pg::SessionFailure>(R"({"_tag":"OutcomeUnknown","actionId":")" + std::string(kActionId) +
                                                   R"(","reason":"disconnected"})");
  const Bytes& session = error_cases::session_outcome_unknown;
  EXPECT_EQ(lowered(ClientError(ClientError::Session{failure, std::nullopt})), session);

  const auto api_refusal = lift<ClientError>(api);
  ASSERT_FALSE(api_refusal);
  ASSERT_EQ(api_refusal.error().causes.size(), 1u);
  EXPECT_EQ(api_refusal.error().causes[0], "ApiError: the core only hands this value out");
  EXPECT_TRUE(api_refusal.error().message.starts_with(
      "Lifting custom type `velunor::protocol::generated::ApiError` from FFI type "
      "`velunor::ffi::generated::ApiFailure` failed at core/velunor-ffi/definitions/client_error.def:"));
  const auto session_refusal = lift<ClientError>(session);
  ASSERT_FALSE(session_refusal);
  EXPECT_EQ(session_refusal.error().causes.at(0), "SessionFailure: the core only hands this value out");
  // A malformed report fails with its own words first.
  EXPECT_EQ(lift_failure<ClientError>({0, 0, 0, 1, 0, 0, 0, 16, 0}), "Invalid ApiErrorCode enum value: 16");
  EXPECT_EQ(lift_failure<ClientError>({0, 0, 0, 4, 0, 0, 0, 1, 2}), "unexpected tag byte for Option");
}

TEST(ClientErrorValues, NamedPartsAreMembersOnlyByTheirExactName) {
  struct Row {
    Bytes bytes;
    std::string cause;
    std::string type;
  };
  const std::vector<Row> rows{
      {bytes({{0, 0, 0, 8}, text("Timeout")}), "TransportFailure: not a member",
       "velunor::client::error::TransportFailure"},
      {bytes({{0, 0, 0, 11}, text("Signing")}), "LocalFailure: not a member", "velunor::client::error::LocalFailure"},
      {bytes({{0, 0, 0, 7}, text("listdevices")}), "ControlOperation: not a member",
       "velunor::client::operations::ControlOperation"},
      {bytes({{0, 0, 0, 5, 0, 1}, text("")}), "CloseFrameName: not a member",
       "velunor::client::close_frames::CloseFrameName"},
  };
  for (const auto& row : rows) {
    const auto refused = lift<ClientError>(row.bytes);
    ASSERT_FALSE(refused) << row.cause;
    EXPECT_EQ(refused.error().causes, std::vector<std::string>{row.cause});
    EXPECT_TRUE(
        refused.error().message.starts_with("Lifting custom type `" + row.type + "` from FFI type `std::string`"))
        << refused.error().message;
  }
  EXPECT_EQ(lowered(ControlOperation::listDevices), text("listDevices"));
  EXPECT_EQ(lift<ControlOperation>(text("listDevices")).value(), ControlOperation::listDevices);
  EXPECT_EQ(lift<CloseFrameName>(text("sessionEnded")).value(), CloseFrameName::sessionEnded);
  EXPECT_EQ(lift<LocalFailure>(lowered(LocalFailure::backpressure)).value(), LocalFailure::backpressure);
}

TEST(ClientErrorValues, CaseNumbersOutsideTheirRangesFail) {
  EXPECT_EQ(lift_failure<ClientError>({0, 0, 0, 13}), "Invalid ClientError enum value: 13");
  EXPECT_EQ(lift_failure<ClientError>({0, 0, 0, 0}), "Invalid ClientError enum value: 0");
  EXPECT_EQ(lift_failure<ClientError>({0, 0, 0, 12, 0, 0, 0, 15}), "Invalid IdentityFailure enum value: 15");
  EXPECT_EQ(lift_failure<ClientError>({0, 0, 0, 3, 0, 0, 0, 3}), "Invalid IncompatibleClientReason enum value: 3");
  EXPECT_EQ(lift_failure<client::signer::IdentityState>({0, 0, 0, 3}), "Invalid IdentityState enum value: 3");
  EXPECT_EQ(lift<client::signer::IdentityState>({0, 0, 0, 2}).value(), client::signer::IdentityState::signedOut);
  EXPECT_EQ(lowered(client::identity::KeyFailure::Unrecoverable), (Bytes{0, 0, 0, 3}));
  EXPECT_EQ(Converter<client::identity::KeyFailure>::unexpected_failure("any text"),
            client::identity::KeyFailure::Failed);
  EXPECT_EQ(lift<client::identity::SecureStoreFailure>({0, 0, 0, 4}).value(),
            client::identity::SecureStoreFailure::Missing);
  EXPECT_EQ(Converter<client::identity::SecureStoreFailure>::unexpected_failure("any text"),
            client::identity::SecureStoreFailure::Storage);
  EXPECT_EQ(lowered(session::reliability::PolicyRefusal::unavailable), (Bytes{0, 0, 0, 2}));
}

// The protocol refuses a hello refusal without versions; the refusal's text
// names the protocol type.
TEST(ClientErrorValues, AnIncompatibleErrorWithoutVersionsIsRefusedOnTheWayIn) {
  const auto refused = lift<ClientError>({0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0});
  ASSERT_FALSE(refused);
  ASSERT_EQ(refused.error().causes.size(), 1u);
  EXPECT_TRUE(refused.error().causes[0].starts_with("HelloRejected: ")) << refused.error().causes[0];
  const auto too_old = lift<ClientError>({0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_FALSE(too_old);
  EXPECT_TRUE(too_old.error().causes.at(0).starts_with("HelloRejected: ")) << too_old.error().causes.at(0);
}

TEST(ErrorReasons, TheFirstStringMemberInOrderIsTheReason) {
  struct Row {
    std::string_view body;
    std::optional<std::string> reason;
  };
  const std::vector<Row> rows{
      {R"({"limit":"audioFrame","scope":"user"})", "audioFrame"},
      {R"({"scope":"user","limit":"message"})", "message"},
      {R"({"reason":42,"rule":"required"})", "required"},
      {R"({"reason":null,"resource":"dictionaryEntry","rule":"x"})", "dictionaryEntry"},
      {R"({"reason":"first","resource":"second"})", "first"},
      {R"({"reason":{"nested":"no"},"limit":["no"],"scope":true})", std::nullopt},
      {R"({"_tag":"RateLimited","retryAfterMs":1000})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(reason_of(protocol::json::scanner::parse(row.body).value()), row.reason) << row.body;
  }
}

TEST(ErrorReasons, ReportsCarryTheCodeAndTheReasonOfTheBody) {
  const auto not_found = api_failure_from(decoded<pg::ApiError>(R"({"_tag":"NotFound","resource":"problemReport"})"));
  EXPECT_EQ(not_found, (generated::ApiFailure{protocol::errors::ApiErrorCode::NotFound, "problemReport"}));
  const auto limited =
      api_failure_from(decoded<pg::ApiError>(R"({"_tag":"SessionLimitExceeded","scope":"user","max":1})"));
  EXPECT_EQ(limited, (generated::ApiFailure{protocol::errors::ApiErrorCode::SessionLimitExceeded, "user"}));
  const auto rate = api_failure_from(decoded<pg::ApiError>(R"({"_tag":"RateLimited","retryAfterMs":1000})"));
  EXPECT_EQ(rate, (generated::ApiFailure{protocol::errors::ApiErrorCode::RateLimited, std::nullopt}));
  EXPECT_EQ(lowered(rate), (Bytes{0, 0, 0, 10, 0}));

  const auto payload = session_failure_report_from(
      decoded<pg::SessionFailure>(R"({"_tag":"PayloadTooLarge","limit":"message","maxBytes":1024})"));
  EXPECT_EQ(payload, (generated::SessionFailureReport{pg::SessionFailureCode::PayloadTooLarge, "message"}));
  const auto stale = session_failure_report_from(decoded<pg::SessionFailure>(R"({"_tag":"StaleContext"})"));
  EXPECT_EQ(stale, (generated::SessionFailureReport{pg::SessionFailureCode::StaleContext, std::nullopt}));
}

TEST(ErrorReasons, RefusedNamesTheProtocolType) {
  const auto failure = pg::ActionText::make(protocol::runtime::NativeText::from_text(""));
  ASSERT_FALSE(failure);
  EXPECT_EQ(refused("ActionResult", failure.error()), "ActionResult: " + failure.error().display());
}

}  // namespace
}  // namespace velunor::ffi

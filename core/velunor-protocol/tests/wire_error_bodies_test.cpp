#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "velunor/protocol/generated/error_access.hpp"
#include "velunor/protocol/generated/error_resources.hpp"
#include "velunor/protocol/generated/error_size.hpp"
#include "velunor/protocol/generated/error_validation.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using runtime::NativeText;
using wire_test::expect_outcomes;
using wire_test::expect_round_trip;
using wire_test::outcome;

constexpr std::string_view kTrace = "4bf92f3577b34da6a3ce929d0e0e4736";
// Named, not a std::nullopt temporary: GCC 12 misreads a moved-from empty
// optional temporary as uninitialised.
const std::optional<TraceId> kNoTrace;

std::string replaced(std::string_view shape, std::string_view literal) {
  std::string text(shape);
  text.replace(text.find('@'), 1, literal);
  return text;
}

// Every literal of a value set, in order: the enumeration decodes it to the
// case of its position, and the body whose `shape` holds it at "@" decodes.
template <class Body, class Set, class EncodedSet>
void expect_value_set(std::string_view shape, const std::vector<std::string_view>& literals) {
  for (std::size_t i = 0; i < literals.size(); ++i) {
    SCOPED_TRACE(literals[i]);
    const json::JsonValue literal = json::JsonValue::string(literals[i]);
    auto decoded = Set::decode(literal, {}, {});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(static_cast<std::size_t>(decoded->value()), i);
    auto encoded = EncodedSet::decode(literal, {}, {});
    ASSERT_TRUE(encoded);
    EXPECT_EQ(static_cast<std::size_t>(encoded->value()), i);
    const std::string body = replaced(shape, std::string("\"") + std::string(literals[i]) + "\"");
    EXPECT_EQ(outcome<Body>(body), "ok");
  }
  const std::string past_end = "\"" + std::string(literals.back()) + "x\"";
  EXPECT_EQ(outcome<Body>(replaced(shape, past_end)).substr(0, 8), "AnyOf at");
}

// The sample decodes as the body and as its wire twin, each is written back
// byte for byte (members in declaration order, `_tag` first) and
// round-trips.
template <class Body, class Encoded>
void expect_canonical(std::string_view sample) {
  SCOPED_TRACE(sample);
  auto body = wire_test::decoded<Body>(sample);
  ASSERT_TRUE(body);
  EXPECT_EQ(runtime::schema::canonical_bytes(*body), sample);
  EXPECT_EQ(body->decoded_json(), body->canonical_json());
  expect_round_trip(*body);
  auto encoded = wire_test::decoded<Encoded>(sample);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(runtime::schema::canonical_bytes(*encoded), sample);
  expect_round_trip(*encoded);
}

// ---- Shared shape, validation and internal errors ---------------------------

TEST(ErrorBodyShape, TagIsRequiredFirstAndComparedExactly) {
  expect_outcomes<InternalError>({
      {R"({"_tag":"InternalError"})", "ok"},
      {R"({"_tag":"InternalError","traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})", "ok"},
      {R"({"_tag":"InternalError","note":"ignored"})", "ok"},
      {R"({"traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})", "MissingKey at _tag"},
      {R"({"_tag":"internalError"})", "InvalidType at _tag"},
      {R"({"_tag":"NotFound"})", "InvalidType at _tag"},
      {R"({"_tag":null})", "InvalidType at _tag"},
      {R"({"_tag":"InternalError","traceId":null})", "InvalidType at traceId"},
      {R"({"_tag":"InternalError","traceId":"00000000000000000000000000000000"})",
       "Filter at traceId: expected a trace ID that is not all zeros"},
      {R"({"_tag":"InternalError","traceId":"4BF92F3577B34DA6A3CE929D0E0E4736"})",
       "Filter at traceId: expected 32 lowercase hex digits"},
      {R"(["InternalError"])", "InvalidType at (root)"},
  });
  EXPECT_EQ(outcome<InternalError>(R"({"_tag":"InternalError","note":"ignored"})", wire_test::strict_context()),
            "UnexpectedKey at note");
  auto bare = wire_test::decoded<InternalError>(R"({"_tag":"InternalError","note":"ignored"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->trace_id(), kNoTrace);
  EXPECT_EQ(runtime::schema::canonical_bytes(*bare), R"({"_tag":"InternalError"})");
}

TEST(ErrorBodyShape, ARepeatedKeyFailsBeforeTheTagIsRead) {
  // Only a value built in memory can repeat a key; the scanner refuses them.
  const json::JsonValue repeated =
      json::JsonValue::object({json::JsonEntry::make("_tag", json::JsonValue::string("Wrong")),
                               json::JsonEntry::make("_tag", json::JsonValue::string("InternalError"))});
  EXPECT_EQ(outcome<InternalError>(repeated), "UnexpectedKey at _tag");
}

TEST(ErrorBodyShape, ReadsTheWireFormThenTheDecodedForm) {
  wire_test::Observed observed;
  auto body = ValidationFailed::decode(
      wire_test::parse(
          R"({"_tag":"ValidationFailed","field":"name","rule":"tooLong","traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})"),
      {}, observed.context());
  ASSERT_TRUE(body);
  EXPECT_EQ(*observed.seen, (std::vector<std::string>{
                                "ValidationFailed $.encoding[0].fields.field.checks[0]",
                                "ValidationFailed $.encoding[0].fields.field.checks[1]",
                                "ValidationFailed $.encoding[0].fields.traceId.checks[0]",
                                "ValidationFailed $.encoding[0].fields.traceId.checks[1]",
                                "ValidationFailed $.decoded.fields.field.checks[0]",
                                "ValidationFailed $.decoded.fields.field.checks[1]",
                                "ValidationFailed $.decoded.fields.traceId.checks[0]",
                                "ValidationFailed $.decoded.fields.traceId.checks[1]",
                            }));
  EXPECT_EQ(body->decoded_json(), body->canonical_json());
}

TEST(ValidationFailed, ChecksTheFieldPathAndTheRule) {
  expect_outcomes<ValidationFailed>({
      {R"({"_tag":"ValidationFailed","field":"items[0].first-name","rule":"format"})", "ok"},
      {"{\"_tag\":\"ValidationFailed\",\"field\":\"" + std::string(128, 'f') + "\",\"rule\":\"range\"}", "ok"},
      {"{\"_tag\":\"ValidationFailed\",\"field\":\"" + std::string(129, 'f') + "\",\"rule\":\"range\"}",
       "Filter at field: expected a value with a length of at most 128"},
      {R"({"_tag":"ValidationFailed","field":"","rule":"range"})", "Filter at field: expected a field path"},
      {R"({"_tag":"ValidationFailed","field":"first name","rule":"range"})", "Filter at field: expected a field path"},
      {R"({"_tag":"ValidationFailed","field":"name","rule":"Required"})", "AnyOf at rule"},
      {R"({"_tag":"ValidationFailed","field":"name","rule":1})", "AnyOf at rule"},
      {R"({"_tag":"ValidationFailed","rule":"range"})", "MissingKey at field"},
      {R"({"_tag":"ValidationFailed","field":"name"})", "MissingKey at rule"},
  });
  expect_value_set<ValidationFailed, ValidationFailedRule, ValidationFailedEncodedRule>(
      R"({"_tag":"ValidationFailed","field":"name","rule":@})",
      {"required", "type", "format", "range", "enum", "tooLong", "tooShort"});
}

TEST(ErrorValidationFamily, EveryBodyRoundTripsWithMembersInDeclarationOrder) {
  expect_canonical<InternalError, InternalErrorEncoded>(R"({"_tag":"InternalError"})");
  expect_canonical<InternalError, InternalErrorEncoded>(
      R"({"_tag":"InternalError","traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})");
  expect_canonical<ValidationFailed, ValidationFailedEncoded>(
      R"({"_tag":"ValidationFailed","field":"items[0].first-name","rule":"enum"})");
  expect_canonical<ValidationFailed, ValidationFailedEncoded>(
      R"({"_tag":"ValidationFailed","field":"name","rule":"tooShort","traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})");
}

// ---- Authentication and access ---------------------------------------------

TEST(AccessBodies, EachAcceptsExactlyItsOwnReasons) {
  expect_value_set<Unauthenticated, UnauthenticatedReason, UnauthenticatedEncodedReason>(
      R"({"_tag":"Unauthenticated","reason":@})",
      {"missingCredentials", "invalidCredentials", "expiredCredentials", "unsupportedTokenType"});
  expect_value_set<DeviceProofRejected, DeviceProofRejectedReason, DeviceProofRejectedEncodedReason>(
      R"({"_tag":"DeviceProofRejected","reason":@})",
      {"missingProof", "malformedProof", "timestampOutOfWindow", "nonceReused", "signatureInvalid", "unknownDevice",
       "principalMismatch", "deviceRevoked", "unknownKeyboardKey", "keyboardKeyRevoked"});
  expect_value_set<Forbidden, ForbiddenReason, ForbiddenEncodedReason>(
      R"({"_tag":"Forbidden","reason":@})",
      {"notPermitted", "accountDeletionPending", "reverificationRequired", "keyboardDictationOff"});
  expect_value_set<UpgradeRequired, UpgradeRequiredReason, UpgradeRequiredEncodedReason>(
      R"({"_tag":"UpgradeRequired","reason":@})", {"notWebSocket", "unsupportedProtocolVersion", "agentVersionTooOld"});
  expect_value_set<AuthenticationFailed, AuthenticationFailedReason, AuthenticationFailedEncodedReason>(
      R"({"_tag":"AuthenticationFailed","reason":@})",
      {"missingCredentials", "invalidCredentials", "expiredCredentials"});
  expect_value_set<AuthorizationFailed, AuthorizationFailedReason, AuthorizationFailedEncodedReason>(
      R"({"_tag":"AuthorizationFailed","reason":@})",
      {"deviceRevoked", "accountDeletionPending", "notPermitted", "fairUseLimit"});
  expect_value_set<IncompatibleClient, IncompatibleClientReason, IncompatibleClientEncodedReason>(
      R"({"_tag":"IncompatibleClient","reason":@})", {"unsupportedProtocolVersion", "agentVersionTooOld"});
  // A literal shared in text is still accepted only where its row lists it.
  expect_outcomes<Unauthenticated>({
      {R"({"_tag":"Unauthenticated","reason":"unknownKeyboardKey"})", "AnyOf at reason"},
      {R"({"_tag":"Unauthenticated","reason":"ExpiredCredentials"})", "AnyOf at reason"},
      {R"({"_tag":"Unauthenticated","reason":3})", "AnyOf at reason"},
      {R"({"_tag":"unauthenticated","reason":"expiredCredentials"})", "InvalidType at _tag"},
      {R"({"_tag":"Forbidden","reason":"expiredCredentials"})", "InvalidType at _tag"},
      {R"({"_tag":"Unauthenticated"})", "MissingKey at reason"},
      {R"({"reason":"nope"})", "MissingKey at _tag"},
      {R"({"_tag":"Unauthenticated","reason":"expiredCredentials","traceId":null})", "InvalidType at traceId"},
  });
  EXPECT_EQ(outcome<AuthenticationFailed>(R"({"_tag":"AuthenticationFailed","reason":"unsupportedTokenType"})"),
            "AnyOf at reason");
  EXPECT_EQ(outcome<IncompatibleClient>(R"({"_tag":"IncompatibleClient","reason":"notWebSocket"})"), "AnyOf at reason");
}

TEST(AccessBodies, LiveSessionBodiesCarryNoTraceId) {
  constexpr std::string_view traced =
      R"({"_tag":"AuthorizationFailed","reason":"fairUseLimit","traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})";
  auto body = wire_test::decoded<AuthorizationFailed>(traced);
  ASSERT_TRUE(body);
  EXPECT_EQ(runtime::schema::canonical_bytes(*body), R"({"_tag":"AuthorizationFailed","reason":"fairUseLimit"})");
  EXPECT_EQ(outcome<AuthorizationFailed>(traced, wire_test::strict_context()), "UnexpectedKey at traceId");
}

TEST(AccessBodies, AreBuiltDirectlyFromAnyListedReason) {
  const IncompatibleClient incompatible(IncompatibleClientReason::agentVersionTooOld);
  EXPECT_EQ(runtime::schema::canonical_bytes(incompatible),
            R"({"_tag":"IncompatibleClient","reason":"agentVersionTooOld"})");
  const Unauthenticated expired(UnauthenticatedReason::expiredCredentials, kNoTrace);
  EXPECT_EQ(runtime::schema::canonical_bytes(expired), R"({"_tag":"Unauthenticated","reason":"expiredCredentials"})");
  expect_round_trip(expired);
  auto trace = TraceId::make(NativeText::from_text(kTrace));
  ASSERT_TRUE(trace);
  const Forbidden forbidden(ForbiddenReason::accountDeletionPending, *trace);
  EXPECT_EQ(runtime::schema::canonical_bytes(forbidden),
            R"({"_tag":"Forbidden","reason":"accountDeletionPending","traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})");
  EXPECT_EQ(forbidden.debug(),
            "Forbidden { reason: accountDeletionPending, trace_id: Some(TraceId { value: NativeText { units: [52, 98, "
            "102, 57, 50, 102, 51, 53, 55, 55, 98, 51, 52, 100, 97, 54, 97, 51, 99, 101, 57, 50, 57, 100, 48, 101, 48, "
            "101, 52, 55, 51, 54] } }) }");
}

TEST(ErrorAccessFamily, EveryBodyRoundTripsWithMembersInDeclarationOrder) {
  expect_canonical<Unauthenticated, UnauthenticatedEncoded>(
      R"({"_tag":"Unauthenticated","reason":"unsupportedTokenType","traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})");
  expect_canonical<Unauthenticated, UnauthenticatedEncoded>(
      R"({"_tag":"Unauthenticated","reason":"missingCredentials"})");
  expect_canonical<DeviceProofRejected, DeviceProofRejectedEncoded>(
      R"({"_tag":"DeviceProofRejected","reason":"keyboardKeyRevoked","traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})");
  expect_canonical<Forbidden, ForbiddenEncoded>(R"({"_tag":"Forbidden","reason":"keyboardDictationOff"})");
  expect_canonical<UpgradeRequired, UpgradeRequiredEncoded>(
      R"({"_tag":"UpgradeRequired","reason":"notWebSocket","traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})");
  expect_canonical<AuthenticationFailed, AuthenticationFailedEncoded>(
      R"({"_tag":"AuthenticationFailed","reason":"invalidCredentials"})");
  expect_canonical<AuthorizationFailed, AuthorizationFailedEncoded>(
      R"({"_tag":"AuthorizationFailed","reason":"deviceRevoked"})");
  expect_canonical<IncompatibleClient, IncompatibleClientEncoded>(
      R"({"_tag":"IncompatibleClient","reason":"unsupportedProtocolVersion"})");
}

// ---- Resources and limits ---------------------------------------------------

TEST(ResourceBodies, ValueSetsInDeclaredOrder) {
  expect_value_set<NotFound, NotFoundResource, NotFoundEncodedResource>(
      R"({"_tag":"NotFound","resource":@})", {"dictionaryEntry", "problemReport", "accountDeletion", "snippet"});
  expect_value_set<Conflict, ConflictReason, ConflictEncodedReason>(
      R"({"_tag":"Conflict","reason":@})",
      {"revisionMismatch", "duplicatePhrase", "deviceAlreadyEnrolled", "deletionInProgress", "duplicateTrigger",
       "triggerInDictionary", "triggerIsTemplateName", "phraseIsSnippetTrigger"});
  expect_value_set<LimitExceeded, LimitExceededResource, LimitExceededEncodedResource>(
      R"({"_tag":"LimitExceeded","resource":@,"max":3})",
      {"devices", "dictionaryEntries", "appOverrides", "templates", "snippets"});
  expect_value_set<SessionLimitExceeded, SessionLimitExceededScope, SessionLimitExceededEncodedScope>(
      R"({"_tag":"SessionLimitExceeded","scope":@,"max":1})", {"user", "device"});
}

TEST(ResourceBodies, IntegerMembersAreWholeNumbersAboveZero) {
  expect_outcomes<SessionLimitExceeded>({
      {R"({"_tag":"SessionLimitExceeded","scope":"device","max":1})", "ok"},
      {R"({"_tag":"SessionLimitExceeded","scope":"device","max":1.0})", "ok"},
      {R"({"_tag":"SessionLimitExceeded","scope":"device","max":9007199254740991})", "ok"},
      {R"({"_tag":"SessionLimitExceeded","scope":"device","max":9007199254740992})",
       "Filter at max: expected an integer"},
      {R"({"_tag":"SessionLimitExceeded","scope":"device","max":0})", "Filter at max: expected a value greater than 0"},
      {R"({"_tag":"SessionLimitExceeded","scope":"device","max":-3})",
       "Filter at max: expected a value greater than 0"},
      {R"({"_tag":"SessionLimitExceeded","scope":"device","max":2.5})", "Filter at max: expected an integer"},
      {R"({"_tag":"SessionLimitExceeded","scope":"device","max":"2"})", "InvalidType at max"},
      {R"({"_tag":"SessionLimitExceeded","scope":"User","max":1})", "AnyOf at scope"},
      {R"({"_tag":"SessionLimitExceeded","scope":"devices","max":1})", "AnyOf at scope"},
      {R"({"_tag":"SessionLimitExceeded","scope":1,"max":1})", "AnyOf at scope"},
      {R"({"_tag":"NotFound","scope":"user","max":1})", "InvalidType at _tag"},
      {R"({"scope":"user","max":0})", "MissingKey at _tag"},
  });
  expect_outcomes<RateLimited>({
      {R"({"_tag":"RateLimited"})", "ok"},
      {R"({"_tag":"RateLimited","retryAfterMs":9007199254740991})", "ok"},
      {R"({"_tag":"RateLimited","retryAfterMs":null})", "InvalidType at retryAfterMs"},
      {R"({"_tag":"RateLimited","retryAfterMs":9.3e18})", "Filter at retryAfterMs: expected an integer"},
      {R"({"_tag":"RateLimited","traceId":null})", "InvalidType at traceId"},
  });
  expect_outcomes<LimitExceeded>({
      {R"({"_tag":"LimitExceeded","max":0})", "MissingKey at resource"},
      {R"({"_tag":"LimitExceeded","resource":"dictionaryEntry","max":3})", "AnyOf at resource"},
  });
  EXPECT_EQ(outcome<NotFound>(R"({"_tag":"NotFound","resource":"snippets"})"), "AnyOf at resource");
  auto one = wire_test::decoded<SessionLimitExceeded>(R"({"max":1.0,"scope":"device","_tag":"SessionLimitExceeded"})");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->max(), 1);
  EXPECT_EQ(runtime::schema::canonical_bytes(*one), R"({"_tag":"SessionLimitExceeded","scope":"device","max":1})");
  EXPECT_EQ(outcome<RateLimited>(R"({"_tag":"RateLimited","wait":1})", wire_test::strict_context()),
            "UnexpectedKey at wait");
}

TEST(LimitExceeded, NewChecksTheBound) {
  auto devices = LimitExceeded::make(LimitExceededResource::devices, 3, kNoTrace);
  ASSERT_TRUE(devices);
  EXPECT_EQ(runtime::schema::canonical_bytes(*devices), R"({"_tag":"LimitExceeded","resource":"devices","max":3})");
  auto traced = LimitExceeded::make(LimitExceededResource::snippets, 50, *TraceId::make(NativeText::from_text(kTrace)));
  ASSERT_TRUE(traced);
  EXPECT_EQ(runtime::schema::canonical_bytes(*traced),
            R"({"_tag":"LimitExceeded","resource":"snippets","max":50,"traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})");
  EXPECT_EQ(outcome(LimitExceeded::make(LimitExceededResource::devices, 0, kNoTrace)),
            "Filter at max: expected a value greater than 0");
  EXPECT_EQ(outcome(LimitExceeded::make(LimitExceededResource::devices, std::int64_t{1} << 53, kNoTrace)),
            "Filter at max: expected an integer");
}

TEST(ErrorResourcesFamily, EveryBodyRoundTripsWithMembersInDeclarationOrder) {
  expect_canonical<NotFound, NotFoundEncoded>(
      R"({"_tag":"NotFound","resource":"snippet","traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})");
  expect_canonical<Conflict, ConflictEncoded>(
      R"({"_tag":"Conflict","reason":"revisionMismatch","traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})");
  expect_canonical<Conflict, ConflictEncoded>(R"({"_tag":"Conflict","reason":"revisionMismatch"})");
  expect_canonical<LimitExceeded, LimitExceededEncoded>(
      R"({"_tag":"LimitExceeded","resource":"appOverrides","max":25})");
  expect_canonical<SessionLimitExceeded, SessionLimitExceededEncoded>(
      R"({"_tag":"SessionLimitExceeded","scope":"user","max":2})");
  expect_canonical<RateLimited, RateLimitedEncoded>(
      R"({"_tag":"RateLimited","retryAfterMs":1500,"traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})");
  expect_canonical<RateLimited, RateLimitedEncoded>(R"({"_tag":"RateLimited"})");
}

// ---- Size, availability and webhooks -----------------------------------------

TEST(SizeBodies, ValueSetsInDeclaredOrder) {
  expect_value_set<PayloadTooLarge, PayloadTooLargeLimit, PayloadTooLargeEncodedLimit>(
      R"({"_tag":"PayloadTooLarge","limit":@,"maxBytes":32768})", {"audioFrame", "message", "unsentAudio"});
  expect_value_set<RequestTooLarge, RequestTooLargeLimit, RequestTooLargeEncodedLimit>(
      R"({"_tag":"RequestTooLarge","limit":@,"maxBytes":1048576})", {"body", "description"});
  expect_value_set<ServiceUnavailable, ServiceUnavailableReason, ServiceUnavailableEncodedReason>(
      R"({"_tag":"ServiceUnavailable","reason":@})",
      {"draining", "databaseUnavailable", "schemaIncompatible", "accountDeletionUnavailable", "mailUnavailable"});
  expect_value_set<WebhookRejected, WebhookRejectedReason, WebhookRejectedEncodedReason>(
      R"({"_tag":"WebhookRejected","reason":@})",
      {"missingSignature", "invalidSignature", "timestampOutOfWindow", "malformedPayload", "replayed"});
}

TEST(SizeBodies, MembersAreCheckedInOrder) {
  expect_outcomes<PayloadTooLarge>({
      {R"({"_tag":"PayloadTooLarge","limit":"audioFrame","maxBytes":32768})", "ok"},
      {R"({"_tag":"PayloadTooLarge","limit":"audioFrame","maxBytes":32768.0})", "ok"},
      {R"({"_tag":"PayloadTooLarge","limit":"audioFrame","maxBytes":9007199254740991})", "ok"},
      {R"({"_tag":"PayloadTooLarge","limit":"audioFrame","maxBytes":9007199254740992})",
       "Filter at maxBytes: expected an integer"},
      {R"({"_tag":"PayloadTooLarge","limit":"audioFrame","maxBytes":9223372036854775807})",
       "Filter at maxBytes: expected an integer"},
      {R"({"_tag":"PayloadTooLarge","limit":"audioFrame","maxBytes":0})",
       "Filter at maxBytes: expected a value greater than 0"},
      {R"({"_tag":"PayloadTooLarge","limit":"audioFrame","maxBytes":-1})",
       "Filter at maxBytes: expected a value greater than 0"},
      {R"({"_tag":"PayloadTooLarge","limit":"audioFrame","maxBytes":1.5})", "Filter at maxBytes: expected an integer"},
      {R"({"_tag":"PayloadTooLarge","limit":"audioFrame","maxBytes":"32768"})", "InvalidType at maxBytes"},
      {R"({"_tag":"PayloadTooLarge","limit":"AudioFrame","maxBytes":1})", "AnyOf at limit"},
      {R"({"_tag":"PayloadTooLarge","limit":"audioFrame ","maxBytes":1})", "AnyOf at limit"},
  });
  expect_outcomes<ServiceUnavailable>({
      {R"({"_tag":"ServiceUnavailable","retryAfterMs":0})", "MissingKey at reason"},
      {R"({"_tag":"Service","retryAfterMs":0})", "InvalidType at _tag"},
      {R"({"_tag":"ServiceUnavailable","reason":"draining","retryAfterMs":0})",
       "Filter at retryAfterMs: expected a value greater than 0"},
  });
  expect_outcomes<ServerOverloaded>({
      {R"({"_tag":"ServerOverloaded"})", "ok"},
      {R"({"_tag":"ServerOverloaded","retryAfterMs":null})", "InvalidType at retryAfterMs"},
  });
  expect_outcomes<RequestTooLarge>({
      {R"({"_tag":"RequestTooLarge","limit":"body","maxBytes":10,"traceId":"00000000000000000000000000000000"})",
       "Filter at traceId: expected a trace ID that is not all zeros"},
      {R"({"_tag":"RequestTooLarge","limit":"body","maxBytes":10,"traceId":"4BF92F3577B34DA6A3CE929D0E0E4736"})",
       "Filter at traceId: expected 32 lowercase hex digits"},
  });
  EXPECT_EQ(
      outcome<WebhookRejected>(R"({"_tag":"WebhookRejected","reason":"replayed","x":1})", wire_test::strict_context()),
      "UnexpectedKey at x");
  auto frame =
      wire_test::decoded<PayloadTooLarge>(R"({"maxBytes":32768.0,"limit":"audioFrame","_tag":"PayloadTooLarge"})");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->max_bytes(), 32768);
  EXPECT_EQ(runtime::schema::canonical_bytes(*frame),
            R"({"_tag":"PayloadTooLarge","limit":"audioFrame","maxBytes":32768})");
}

TEST(PayloadTooLarge, NewChecksTheBound) {
  auto unsent = PayloadTooLarge::make(PayloadTooLargeLimit::unsentAudio, 160000);
  ASSERT_TRUE(unsent);
  EXPECT_EQ(unsent->limit(), PayloadTooLargeLimit::unsentAudio);
  EXPECT_EQ(runtime::schema::canonical_bytes(*unsent),
            R"({"_tag":"PayloadTooLarge","limit":"unsentAudio","maxBytes":160000})");
  EXPECT_EQ(outcome(PayloadTooLarge::make(PayloadTooLargeLimit::audioFrame, 0)),
            "Filter at maxBytes: expected a value greater than 0");
}

TEST(ErrorSizeFamily, EveryBodyRoundTripsWithMembersInDeclarationOrder) {
  expect_canonical<PayloadTooLarge, PayloadTooLargeEncoded>(
      R"({"_tag":"PayloadTooLarge","limit":"message","maxBytes":65536})");
  expect_canonical<RequestTooLarge, RequestTooLargeEncoded>(
      R"({"_tag":"RequestTooLarge","limit":"description","maxBytes":4000,"traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})");
  expect_canonical<ServiceUnavailable, ServiceUnavailableEncoded>(
      R"({"_tag":"ServiceUnavailable","reason":"draining","retryAfterMs":30000,"traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})");
  expect_canonical<ServiceUnavailable, ServiceUnavailableEncoded>(
      R"({"_tag":"ServiceUnavailable","reason":"mailUnavailable"})");
  expect_canonical<ServerOverloaded, ServerOverloadedEncoded>(R"({"_tag":"ServerOverloaded","retryAfterMs":250})");
  expect_canonical<ServerOverloaded, ServerOverloadedEncoded>(R"({"_tag":"ServerOverloaded"})");
  expect_canonical<WebhookRejected, WebhookRejectedEncoded>(
      R"({"_tag":"WebhookRejected","reason":"timestampOutOfWindow","traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})");
}

}  // namespace
}  // namespace velunor::protocol::generated

#include <gtest/gtest.h>

#include <string>

#include "live_test_support.hpp"
#include "velunor/protocol/generated/live_envelopes.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using live_test::canonical_sample;
using live_test::detailed;
using live_test::expect_detailed;
using runtime::NativeText;
using wire_test::outcome;

const std::string kSession(live_test::kSession);
const std::string kEvent(live_test::kEvent);

// An envelope with the sequence member (empty: none) and the payload.
std::string envelope(std::string_view sequence, std::string_view payload, std::string_view session = kSession) {
  return R"({"protocolVersion":1,"sessionId":")" + std::string(session) + R"(","eventId":")" + kEvent + "\"" +
         (sequence.empty() ? "" : R"(,"sequence":)" + std::string(sequence)) + R"(,"payload":)" + std::string(payload) +
         "}";
}

// A planned insertion whose action names the session.
std::string planned(std::string_view session) {
  return R"({"type":"actionPlanned","action":{"type":"insertText","sessionId":")" + std::string(session) +
         R"(","actionId":")" + std::string(live_test::kAction) + R"(","targetId":")" + std::string(live_test::kTarget) +
         R"(","precondition":{"selectionRange":{"start":0,"end":0}},"text":"Hi"}})";
}

constexpr std::string_view kFinal = R"({"type":"transcriptFinal","text":"Hi"})";
constexpr std::string_view kHeartbeat = R"({"type":"heartbeat"})";

// A session start of either contract: the legacy target names its macOS
// application by its bundle identifier alone.
std::string session_start(std::string_view application) {
  return R"({"type":"sessionStarted","requestedOperation":"insert","target":{"id":")" +
         std::string(live_test::kTarget) + R"(","application":)" + std::string(application) +
         R"(,"role":"textField","editable":true,"secureState":"notSecure","capabilities":{"readSelection":true,)"
         R"("readSurroundingText":true,"insertText":true,"replaceSelection":true,"replaceRange":true,)"
         R"("syntheticKeys":true}},"context":{"before":"","selected":"","after":""},"preferenceRevision":1})";
}
const std::string kLegacyStart = session_start(R"({"bundleId":"com.example.mail"})");
const std::string kPlatformStart = session_start(R"({"platform":"macos","bundleId":"com.example.mail"})");
constexpr std::string_view kMismatch =
    "Filter at (root) on payload/action/sessionId: sessionId must match the envelope sessionId";

constexpr std::string_view kEnvelopeCapabilities =
    R"({"audioStreaming":true,"focusedElement":true,"readSelection":true,"readSurroundingText":true,)"
    R"("insertText":true,"syntheticKeys":false,"clipboard":true})";
const std::string kServerHello = R"({"type":"serverHello","protocolVersion":1,"serverVersion":"2.4.0",)"
                                 R"("acceptedCapabilities":)" +
                                 std::string(kEnvelopeCapabilities) + "}";
constexpr std::string_view kRejected =
    R"({"type":"helloRejected","error":{"_tag":"IncompatibleClient","reason":"agentVersionTooOld"},)"
    R"("supportedProtocolVersions":[2,3],"minimumAgentVersion":"2.0.0"})";

TEST(LiveEnvelopesFamily, EveryTypeRoundTripsThroughItsCanonicalBytes) {
  live_test::expect_samples({
      {"ServerHandshake (hello)", kServerHello, &canonical_sample<ServerHandshake>},
      {"ServerHandshake (rejected)", std::string(kRejected), &canonical_sample<ServerHandshake>},
      {"ServerEvent", envelope("7", planned(kSession)), &canonical_sample<ServerEvent>},
      {"ServerEvent (no sequence)", envelope("", R"({"type":"sessionAccepted"})"), &canonical_sample<ServerEvent>},
      {"ClientEvent", envelope("", kLegacyStart), &live_test::wire_sample<ClientEvent>},
      {"ClientEvent (heartbeat)", envelope("12", kHeartbeat), &canonical_sample<ClientEvent>},
      {"PlatformClientEvent", envelope("", kPlatformStart), &canonical_sample<PlatformClientEvent>},
  });
}

// The members every envelope shares, read in order: protocol version,
// session, event, sequence, payload; the payload must name no other session.
template <class Envelope>
void expect_envelope_members(std::string_view payload) {
  constexpr std::string_view kRange = "Filter at sequence: expected a value between 0 and 4294967295";
  const std::string head = R"({"protocolVersion":1,"sessionId":")" + kSession + "\"";
  expect_detailed<Envelope>({
      {envelope("", payload), "ok"},
      {envelope("0", payload), "ok"},
      {envelope("4294967295", payload), "ok"},
      {envelope("4294967296", payload), kRange},
      {envelope("-1", payload), kRange},
      {envelope("1.5", payload), "Filter at sequence: expected an integer"},
      {envelope("9007199254740992", payload), "Filter at sequence: expected an integer"},
      {envelope(R"("1")", payload), "InvalidType at sequence"},
      {envelope("null", payload), "InvalidType at sequence"},
      {R"({"protocolVersion":0})", "Filter at protocolVersion: expected a value between 1 and 255"},
      {R"({"protocolVersion":256})", "Filter at protocolVersion: expected a value between 1 and 255"},
      {R"({"protocolVersion":1,"sessionId":"6F1C2B1E-8D3A-4C59-9B7E-2A4D5E6F7A8B"})",
       "Filter at sessionId: expected a lowercase canonical UUID"},
      {head + "}", "MissingKey at eventId"},
      {head + R"(,"eventId":")" + kEvent + R"(","sequence":-1})", kRange},
      {head + R"(,"eventId":")" + kEvent + R"(","sequence":1})", "MissingKey at payload"},
      {envelope("", R"({"type":"nothing"})"), "AnyOf at payload"},
      {"[]", "InvalidType at (root)"},
      {R"("event")", "InvalidType at (root)"},
  });
  auto two = wire_test::decoded<Envelope>(envelope("2.0", payload));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->sequence(), 2);
  EXPECT_EQ(runtime::schema::canonical_bytes(*two), envelope("2", payload));
  auto none = wire_test::decoded<Envelope>(envelope("", payload));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->sequence(), std::nullopt);
  EXPECT_EQ(runtime::schema::canonical_bytes(*none).find("sequence"), std::string::npos);

  // Extra members are dropped, or refused before anything is read.
  const std::string extra = R"({"foo":1,)" + envelope("3", payload).substr(1);
  EXPECT_EQ(outcome<Envelope>(extra), "ok");
  EXPECT_EQ(outcome<Envelope>(R"({"foo":1,"protocolVersion":0})", wire_test::strict_context()), "UnexpectedKey at foo");

  const wire_test::Observed observed;
  EXPECT_EQ(outcome<Envelope>(envelope("3", payload), observed.context()), "ok");
  std::vector<std::string> envelope_checks;
  for (const auto& seen : *observed.seen) {
    if (seen.find(".payload") == std::string::npos) envelope_checks.push_back(seen);
  }
  const std::string name = two->debug().substr(0, two->debug().find(' '));
  EXPECT_EQ(envelope_checks, (std::vector<std::string>{
                                 name + " $.fields.protocolVersion.checks[0]",
                                 name + " $.fields.protocolVersion.checks[1]",
                                 name + " $.fields.sessionId.checks[0]",
                                 name + " $.fields.eventId.checks[0]",
                                 name + " $.fields.sequence.checks[0]",
                                 name + " $.fields.sequence.checks[1].checks[0]",
                                 name + " $.fields.sequence.checks[1].checks[1]",
                                 name + " $.checks[0]",
                             }));
}

TEST(ServerEvent, MembersAreReadInOrderWithTheirChecks) { expect_envelope_members<ServerEvent>(kFinal); }
TEST(ClientEvent, MembersAreReadInOrderWithTheirChecks) { expect_envelope_members<ClientEvent>(kHeartbeat); }
TEST(PlatformClientEvent, MembersAreReadInOrderWithTheirChecks) {
  expect_envelope_members<PlatformClientEvent>(kHeartbeat);
}

// Each envelope takes the session start of its own contract; every other
// client payload is the same in both.
TEST(ClientEvent, EachEnvelopeCarriesItsContractsSessionStart) {
  expect_detailed<ClientEvent>({
      {envelope("", kLegacyStart), "ok"},
      {envelope("", kPlatformStart), "InvalidType at payload/target/application/platform"},
      {envelope("", R"({"type":"audioEnded","frameCount":12})"), "ok"},
  });
  expect_detailed<PlatformClientEvent>({
      {envelope("", kPlatformStart), "ok"},
      {envelope("", kLegacyStart), "AnyOf at payload/target/application"},
      {envelope("", R"({"type":"audioEnded","frameCount":12})"), "ok"},
  });
  // The session check reads the decoded event: a member a closed payload does
  // not name is gone before it could be compared.
  auto heartbeat = wire_test::decoded<ClientEvent>(
      envelope("", R"({"type":"heartbeat","sessionId":")" + std::string(live_test::kOtherSession) + "\"}"));
  ASSERT_TRUE(heartbeat);
  EXPECT_EQ(runtime::schema::canonical_bytes(*heartbeat), envelope("", kHeartbeat));
}

TEST(ClientEvent, MakeSendsWhatDecodesBackEqual) {
  auto version = ProtocolVersion::make(1);
  auto session = SessionId::make(NativeText::from_text(kSession));
  auto event = EventId::make(NativeText::from_text(kEvent));
  ASSERT_TRUE(version && session && event);
  auto heartbeat = ClientEvent::make(*version, *session, *event, std::nullopt, ClientPayload(Heartbeat()));
  ASSERT_TRUE(heartbeat);
  EXPECT_EQ(runtime::schema::canonical_bytes(*heartbeat), envelope("", kHeartbeat));
  auto start = wire_test::decoded<PlatformClientPayload>(kPlatformStart);
  ASSERT_TRUE(start);
  auto platform = PlatformClientEvent::make(*version, *session, *event, std::nullopt, *start);
  ASSERT_TRUE(platform) << platform.error().display();
  auto again = runtime::schema::decode_canonical<PlatformClientEvent>(runtime::schema::canonical_bytes(*platform));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *platform);
}

TEST(ServerEvent, EverySessionIdInThePayloadMustBeTheEnvelopes) {
  expect_detailed<ServerEvent>({
      {envelope("1", planned(kSession)), "ok"},
      {envelope("1", planned(live_test::kOtherSession)), kMismatch},
      // A malformed id in the payload is that id's own failure.
      {envelope("1", planned("6f1c2b1e")), "Filter at payload/action/sessionId: expected a lowercase canonical UUID"},
      // A payload without a session id anywhere passes.
      {envelope("1", kFinal), "ok"},
      {envelope("1", R"({"type":"error","error":{"_tag":"StaleContext"}})"), "ok"},
  });
  auto refused =
      ServerEvent::decode(wire_test::parse(envelope("1", planned(live_test::kOtherSession))), {"frames", "3"}, {});
  ASSERT_FALSE(refused);
  const auto* violation = refused.error().violation();
  ASSERT_NE(violation, nullptr);
  EXPECT_EQ(violation->path, (json::DataPath{"frames", "3"}));
  EXPECT_EQ(violation->nested_path, (json::DataPath{"payload", "action", "sessionId"}));
  EXPECT_EQ(violation->expected, std::nullopt);
  EXPECT_EQ(violation->returned_issue, "sessionId must match the envelope sessionId");
}

ServerPayload server_payload(std::string_view text) { return *wire_test::decoded<ServerPayload>(text); }

TEST(ServerEvent, MakeBuildsOnlyAnEventOfOneSession) {
  auto version = ProtocolVersion::make(1);
  auto session = SessionId::make(NativeText::from_text(kSession));
  auto event = EventId::make(NativeText::from_text(kEvent));
  ASSERT_TRUE(version && session && event);
  auto made = ServerEvent::make(*version, *session, *event, std::nullopt, server_payload(planned(kSession)));
  ASSERT_TRUE(made) << made.error().display();
  const std::string bytes = runtime::schema::canonical_bytes(*made);
  EXPECT_EQ(bytes, envelope("", planned(kSession)));
  auto again = runtime::schema::decode_canonical<ServerEvent>(bytes);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *made);
  EXPECT_EQ(
      detailed(ServerEvent::make(*version, *session, *event, 4, server_payload(planned(live_test::kOtherSession)))),
      kMismatch);
  EXPECT_EQ(outcome(ServerEvent::make(*version, *session, *event, std::int64_t{1} << 32, server_payload(kFinal))),
            "Filter at sequence: expected a value between 0 and 4294967295");

  auto scanned = runtime::schema::decode_canonical<ServerEvent>(bytes + "x");
  ASSERT_FALSE(scanned);
  ASSERT_NE(scanned.error().scan(), nullptr);
  EXPECT_EQ(scanned.error().display(), "trailing bytes after the document at byte " + std::to_string(bytes.size()));
}

TEST(ServerHandshake, TheTypeChoosesTheHelloOrTheRejection) {
  expect_detailed<ServerHandshake>({
      {kServerHello, "ok"},
      {kRejected, "ok"},
      {R"({"type":"platformServerHello","protocolVersion":1,"serverVersion":"2.4.0","acceptedCapabilities":)" +
           std::string(kEnvelopeCapabilities) + R"(,"contract":"api-policy-2"})",
       "AnyOf at (root)"},
      {R"({"type":"sessionAccepted"})", "AnyOf at (root)"},
      {R"({"protocolVersion":1})", "AnyOf at (root)"},
      {"[]", "AnyOf at (root)"},
      // A known kind with a bad body is that member's failure; the other is not tried.
      {R"({"type":"serverHello","serverVersion":"2.4.0"})", "MissingKey at protocolVersion"},
      {R"({"type":"helloRejected","error":{"_tag":"IncompatibleClient","reason":"agentVersionTooOld"},)"
       R"("supportedProtocolVersions":[]})",
       "MissingKey at supportedProtocolVersions/0"},
  });
  auto hello = wire_test::decoded<ServerHandshake>(kServerHello);
  ASSERT_TRUE(hello);
  ASSERT_TRUE(std::holds_alternative<ServerHello>(hello->value()));
  EXPECT_EQ(std::get<ServerHello>(hello->value()).server_version().text(), "2.4.0");
  auto rejected = runtime::schema::decode_canonical<ServerHandshake>(kRejected);
  ASSERT_TRUE(rejected);
  EXPECT_TRUE(std::holds_alternative<HelloRejected>(rejected->value()));

  const std::string trailing = kServerHello + " {}";
  auto scanned = runtime::schema::decode_canonical<ServerHandshake>(trailing);
  ASSERT_FALSE(scanned);
  ASSERT_NE(scanned.error().scan(), nullptr);
  EXPECT_EQ(scanned.error().scan()->reason, "trailing bytes after the document");
  EXPECT_EQ(scanned.error().scan()->offset, kServerHello.size() + 1);
}

TEST(ServerHandshake, TheChosenMemberIsObservedUnderItsPosition) {
  const wire_test::Observed observed;
  EXPECT_EQ(outcome<ServerHandshake>(kRejected, observed.context()), "ok");
  ASSERT_FALSE(observed.seen->empty());
  EXPECT_EQ(observed.seen->front(),
            "ServerHandshake $.members[1].fields.supportedProtocolVersions.elements[0].checks[0]");
}

}  // namespace
}  // namespace velunor::protocol::generated

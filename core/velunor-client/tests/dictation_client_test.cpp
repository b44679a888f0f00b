#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client_test_support.hpp"
#include "support/identity_fixture.hpp"
#include "support/live_session_samples.hpp"
#include "support/test_keyboard_key.hpp"
#include "velunor/client/testing/fixed_proof_time.hpp"
#include "velunor/client/testing/test_p256_key.hpp"
#include "support/websocket_fixture.hpp"
#include "velunor/client/live/dictation_client.hpp"
#include "velunor/client/live/hello.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::client::live::testing {
namespace {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using async::Duration;
using error::LocalFailure;
using error::TransportFailure;
using protocol::copy::CopyPlatform;
using ::velunor::client::testing::IdentityHarness;
using ::velunor::client::testing::NumberedIdentifiers;
using ::velunor::client::testing::server_event;
using ::velunor::client::testing::started;
using ::velunor::client::testing::TestWebSocketServer;
using ::velunor::client::testing::WebSocketScript;
using ::velunor::client::testing::WebSocketSession;
using ::velunor::client::testing::WebSocketStep;
using SessionResult = std::expected<DictationSession, ClientError>;
// What a test task gives back needs a default value.
using Opened = std::optional<SessionResult>;

generated::AgentCapabilities capabilities(bool audio, bool focused, bool selection, bool surrounding, bool insert,
                                          bool keys, bool clipboard) {
  return *generated::AgentCapabilities::make(audio, focused, selection, surrounding, insert, keys, clipboard);
}

const generated::AgentCapabilities kOffered = capabilities(true, true, false, true, true, false, false);

generated::AgentVersion version(const char* text) {
  return *generated::AgentVersion::make(protocol::runtime::NativeText::from_text(text));
}

generated::ServerHello server_hello(const generated::AgentCapabilities& accepted) {
  return *generated::ServerHello::make(*generated::ProtocolVersion::make(1), version("2.0.0"), std::nullopt, accepted);
}

std::string text_of(const generated::ServerHello& hello) { return protocol::runtime::schema::canonical_bytes(hello); }

// The operation's result, held in an optional so that a test task can carry
// a result type without a default value.
template <typename T>
asio::awaitable<std::optional<T>> held(asio::awaitable<T> operation) {
  co_return co_await std::move(operation);
}

template <typename T>
T awaited(asio::awaitable<T> operation) {
  return *run(held(std::move(operation)));
}

// Signed in for good.
class SignedIn final : public signer::IdentityProvider {
 public:
  asio::awaitable<std::expected<protocol::Secret, error::IdentityFailure>> access_token() override {
    co_return protocol::Secret("token");
  }
  asio::awaitable<std::expected<protocol::Secret, error::IdentityFailure>> refreshed_access_token() override {
    co_return protocol::Secret("token");
  }
  asio::awaitable<signer::IdentityState> state() override { co_return signer::IdentityState::signedIn; }
  asio::awaitable<std::expected<void, error::IdentityFailure>> sign_out() override {
    co_return std::expected<void, error::IdentityFailure>{};
  }
};

using KeyboardKey = ::velunor::client::testing::TestKeyboardKey;

// Fails connects with the queued errors, then hands on to a real connector;
// notes each call in a log it may share with the test.
class ScriptedConnector final : public WebSocketConnector {
 public:
  ScriptedConnector(std::shared_ptr<const WebSocketConnector> real, std::vector<ClientError> failures,
                    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>())
      : real_(std::move(real)), failures_(failures.begin(), failures.end()), log_(std::move(log)) {}

  std::string debug() const override { return "ScriptedConnector"; }
  asio::awaitable<ChannelResult> connect(const SignedRequest& request, std::size_t limit) const override {
    std::optional<ClientError> failure;
    {
      std::lock_guard lock(mutex_);
      log_->push_back("connect");
      if (!failures_.empty()) {
        failure = failures_.front();
        failures_.pop_front();
      }
    }
    if (failure) co_return std::unexpected(*failure);
    auto connecting = real_->connect(request, limit);
    co_return co_await std::move(connecting);
  }

  // A mark of the test's own in the same log.
  void note(std::string mark) const {
    std::lock_guard lock(mutex_);
    log_->push_back(std::move(mark));
  }

  std::size_t calls() const {
    std::lock_guard lock(mutex_);
    return log_->size();
  }

 private:
  std::shared_ptr<const WebSocketConnector> real_;
  mutable std::mutex mutex_;
  mutable std::deque<ClientError> failures_;
  std::shared_ptr<std::vector<std::string>> log_;
};

class DictationClientTest : public WebSocketFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(identity_.run(identity_.store->record_enrollment(IdentityHarness::device_id())));
  }

  static config::ClientConfiguration configuration(const TestWebSocketServer& server,
                                                   CopyPlatform platform = CopyPlatform::macos) {
    auto configuration = IdentityHarness::configuration();
    configuration.origin = *config::ApiOrigin::loopback(server.port());
    configuration.platform = platform;
    // Retries wait no time at all, so the test clock needs no driving.
    configuration.retry.jitter = [](Duration) { return Duration::zero(); };
    return configuration;
  }

  std::shared_ptr<const WebSocketConnector> real_connector() {
    return std::make_shared<DefaultWebSocketConnector>(connector());
  }

  DictationSeams seams() {
    return DictationSeams{shared_runtime(), std::make_shared<::velunor::client::testing::FixedProofTime>(1'700'000'000),
                          clock_, std::make_shared<ports::SystemIdentifierSource>()};
  }

  DictationClient client(config::ClientConfiguration configuration,
                         std::shared_ptr<const WebSocketConnector> through = nullptr) {
    auto made = DictationClient::make(std::move(configuration), std::make_shared<SignedIn>(), identity_.store,
                                      through ? through : real_connector(), seams());
    EXPECT_TRUE(made) << made.error();
    return std::move(made).value();
  }

  static SessionResult open(const DictationClient& client, std::optional<Duration> budget = std::nullopt) {
    return awaited(client.open(kOffered, budget));
  }

  // Accepts the upgrade, reads the hello and answers it.
  static void answering(TestWebSocketServer& server, WebSocketStep answer) {
    server.push(WebSocketScript::accepting({WebSocketStep::receive(), std::move(answer)}));
  }

  // The client's slot is free: a further open against an accepting server
  // succeeds at once (its session is then aborted).
  static void expect_slot_free(TestWebSocketServer& server, const DictationClient& client) {
    answering(server, WebSocketStep::text(text_of(server_hello(kOffered))));
    auto next = open(client);
    ASSERT_TRUE(next) << next.error();
    next->abort();
  }

  static WebSocketSession ended_session(TestWebSocketServer& server, std::size_t index) {
    EXPECT_TRUE(
        server.wait_until([index](const auto& sessions) { return sessions.size() > index && sessions[index].ended; }));
    return server.sessions().at(index);
  }

  IdentityHarness identity_;
};

TEST_F(DictationClientTest, OpensWhenTheServerAcceptsFewerCapabilitiesAndHandsTheSessionItsHello) {
  TestWebSocketServer server;
  const auto accepted = server_hello(capabilities(true, false, false, false, true, false, false));
  answering(server, WebSocketStep::text(text_of(accepted)));
  const auto dictation = client(configuration(server));

  auto session = open(dictation);
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(session->hello(), accepted);
  EXPECT_TRUE(session->is_live());

  ASSERT_TRUE(
      server.wait_until([](const auto& sessions) { return !sessions.empty() && !sessions[0].received.empty(); }));
  const auto seen = server.sessions()[0];
  EXPECT_EQ(seen.upgrade.method, "GET");
  EXPECT_EQ(seen.upgrade.target, "/v1/dictations/connect");
  const auto device_header = std::ranges::find_if(
      seen.upgrade.headers, [](const auto& header) { return header.name == "x-velunor-device-signature"; });
  EXPECT_NE(device_header, seen.upgrade.headers.end());
  EXPECT_EQ(seen.received[0].payload, *opening_hello(configuration(server), kOffered));
  EXPECT_FALSE(seen.received[0].binary);
  session->abort();
}

TEST_F(DictationClientTest, AKeyboardClientSignsWithTheKeyboardKeyAndSaysThePlatformHello) {
  TestWebSocketServer server;
  const auto accepted = server_hello(kOffered);
  const std::string platform_hello = R"({"acceptedCapabilities":)" +
                                     protocol::json::canonical::serialize(kOffered.canonical_json()) +
                                     R"(,"contract":"api-policy-2","protocolVersion":1,"serverVersion":"2.0.0",)"
                                     R"("type":"platformServerHello"})";
  answering(server, WebSocketStep::text(platform_hello));
  auto made = DictationClient::keyboard(configuration(server, CopyPlatform::ios), std::make_shared<KeyboardKey>(),
                                        real_connector(), seams());
  ASSERT_TRUE(made) << made.error();
  std::ostringstream shown;
  shown << *made;
  EXPECT_EQ(shown.str(), "DictationClient { origin: \"http://127.0.0.1:" + std::to_string(server.port()) + "\", .. }");

  auto session = open(*made);
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(session->hello(), accepted);
  const auto seen = server.sessions().at(0);
  EXPECT_NE(std::ranges::find_if(seen.upgrade.headers,
                                 [](const auto& header) { return header.name == "x-velunor-keyboard-signature"; }),
            seen.upgrade.headers.end());
  session->abort();
}

TEST_F(DictationClientTest, AnInvalidConfigurationBuildsNoClient) {
  TestWebSocketServer server;
  auto broken = configuration(server);
  broken.handshake_deadline = Duration::zero();
  const auto configuration_error = ClientError::local(LocalFailure::configuration);
  const auto device =
      DictationClient::make(broken, std::make_shared<SignedIn>(), identity_.store, real_connector(), seams());
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error(), configuration_error);
  const auto keyboard = DictationClient::keyboard(broken, std::make_shared<KeyboardKey>(), real_connector(), seams());
  ASSERT_FALSE(keyboard);
  EXPECT_EQ(keyboard.error(), configuration_error);
}

TEST_F(DictationClientTest, AWindowsClientRefusesWithoutConnecting) {
  TestWebSocketServer server;
  auto connector = std::make_shared<ScriptedConnector>(real_connector(), std::vector<ClientError>{});
  const auto dictation = client(configuration(server, CopyPlatform::windows), connector);
  const auto session = open(dictation);
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), ClientError::local(LocalFailure::configuration));
  EXPECT_EQ(connector->calls(), 0U);
}

// Each failed handshake leaves the channel closed or aborted and the slot
// free: the next open on the same client goes through.
TEST_F(DictationClientTest, RefusedHandshakesFailAndFreeTheSlot) {
  const auto rejection = ::velunor::client::testing::decoded<generated::HelloRejected>(
      R"({"error":{"_tag":"IncompatibleClient","reason":"agentVersionTooOld"},"minimumAgentVersion":"1.5.0","supportedProtocolVersions":[1],"type":"helloRejected"})");
  const struct {
    const char* name;
    WebSocketStep answer;
    ClientError error;
    std::optional<std::uint16_t> close_code;
  } cases[] = {
      {"a capability not offered",
       WebSocketStep::text(text_of(server_hello(capabilities(true, true, false, true, true, true, false)))),
       ClientError::protocol_violation(), std::nullopt},
      {"a binary answer", WebSocketStep::binary(text_of(server_hello(kOffered))), ClientError::protocol_violation(),
       std::nullopt},
      {"not a handshake", WebSocketStep::text(R"({"type":"sessionAccepted"})"), ClientError::protocol_violation(),
       std::nullopt},
      {"another protocol version",
       WebSocketStep::text(R"({"acceptedCapabilities":)" +
                           protocol::json::canonical::serialize(kOffered.canonical_json()) +
                           R"(,"protocolVersion":2,"serverVersion":"2.0.0","type":"serverHello"})"),
       ClientError::protocol_violation(), std::nullopt},
      {"a rejection", WebSocketStep::text(protocol::runtime::schema::canonical_bytes(rejection)),
       ClientError::Incompatible{rejection}, 1000},
  };
  TestWebSocketServer server;
  const auto dictation = client(configuration(server));
  std::size_t index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answering(server, c.answer);
    const auto failed = open(dictation);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), c.error);
    const auto ended = ended_session(server, index++);
    EXPECT_EQ(ended.client_close_code, c.close_code);

    expect_slot_free(server, dictation);
    ended_session(server, index++);
  }
}

TEST_F(DictationClientTest, NoAnswerWithinTheHandshakeDeadlineTimesOutAndAbortsTheChannel) {
  TestWebSocketServer server;
  server.push(WebSocketScript::accepting({WebSocketStep::receive(), WebSocketStep::stall()}));
  const auto configured = configuration(server);
  const auto dictation = client(configured);
  Running<Opened> waiting(held(dictation.open(kOffered)));
  ASSERT_TRUE(
      server.wait_until([](const auto& sessions) { return !sessions.empty() && !sessions[0].received.empty(); }));
  clock_->wait_for_sleepers();
  clock_->advance(configured.handshake_deadline);
  const auto timed_out = *waiting.get();
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error(), ClientError::transport(TransportFailure::timeout));
  server.release();
  EXPECT_EQ(ended_session(server, 0).client_close_code, std::nullopt);
}

TEST_F(DictationClientTest, DroppingTheOpenDuringTheHandshakeAbortsTheChannelAndFreesTheSlot) {
  TestWebSocketServer server;
  server.push(WebSocketScript::accepting({WebSocketStep::receive(), WebSocketStep::stall()}));
  const auto dictation = client(configuration(server));
  {
    Running<Opened> waiting(held(dictation.open(kOffered)));
    ASSERT_TRUE(
        server.wait_until([](const auto& sessions) { return !sessions.empty() && !sessions[0].received.empty(); }));
    waiting.cancel();
    EXPECT_THROW(waiting.get(), boost::system::system_error);
  }
  server.release();
  EXPECT_EQ(ended_session(server, 0).client_close_code, std::nullopt);

  expect_slot_free(server, dictation);
}

TEST_F(DictationClientTest, ConnectFailuresAreRetriedOnlyWithinTheBudgetAndAttempts) {
  const auto busy = ::velunor::client::testing::upgrade_refused(503, true);
  const auto refused = ::velunor::client::testing::upgrade_refused(401, false);
  const struct {
    const char* name;
    std::vector<ClientError> failures;
    std::optional<Duration> budget;
    Duration configured_budget;
    std::optional<ClientError> error;
    std::size_t calls;
  } cases[] = {
      {"a zero budget given", {busy}, Duration::zero(), Duration::from_seconds(2), busy, 1},
      {"a zero budget configured", {busy}, std::nullopt, Duration::zero(), busy, 1},
      {"not worth retrying", {refused}, std::nullopt, Duration::from_seconds(2), refused, 1},
      {"attempts spent", {busy, busy, busy}, std::nullopt, Duration::from_seconds(2), busy, 3},
      {"success within the budget", {busy, busy}, std::nullopt, Duration::from_seconds(2), std::nullopt, 3},
  };
  TestWebSocketServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto configured = configuration(server);
    configured.upgrade_retry_budget = c.configured_budget;
    auto connector = std::make_shared<ScriptedConnector>(real_connector(), c.failures);
    const auto dictation = client(configured, connector);
    if (!c.error) answering(server, WebSocketStep::text(text_of(server_hello(kOffered))));
    auto opened = open(dictation, c.budget);
    EXPECT_EQ(connector->calls(), c.calls);
    if (c.error) {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error(), *c.error);
    } else {
      ASSERT_TRUE(opened) << opened.error();
      opened->abort();
    }
    // Failed or not, the slot is free for the next open of this client.
    expect_slot_free(server, dictation);
  }
}

TEST_F(DictationClientTest, ASecondOpenWaitsUntilTheFirstSessionIsTornDown) {
  TestWebSocketServer server;
  auto log = std::make_shared<std::vector<std::string>>();
  auto connector = std::make_shared<ScriptedConnector>(real_connector(), std::vector<ClientError>{}, log);
  const auto dictation = client(configuration(server), connector);
  answering(server, WebSocketStep::text(text_of(server_hello(kOffered))));
  answering(server, WebSocketStep::text(text_of(server_hello(kOffered))));

  auto first = open(dictation);
  ASSERT_TRUE(first) << first.error();
  Running<Opened> second(held(dictation.open(kOffered)));
  // A second open that did not wait would connect on its own, ahead of
  // this mark (or alongside it).
  connector->note("teardown");
  first->abort();
  auto opened = *second.get();
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*log, (std::vector<std::string>{"connect", "teardown", "connect"}));
  opened->abort();
}

class LiveRoadTest : public DictationClientTest {
 protected:
  DictationClient road_client(const TestWebSocketServer& server) {
    return DictationClient::with_credentials(
        configuration(server),
        LiveCredentials{LiveCredentials::Device{std::make_shared<signer::RequestSigner>(
            configuration(server), std::make_shared<SignedIn>(), identity_.store,
            std::make_shared<::velunor::client::testing::FixedProofTime>(1'700'000'000))}},
        kLimit, real_connector(), clock_, std::make_shared<NumberedIdentifiers>(), shared_runtime());
  }

  static std::optional<DictationItem> next(DictationEvents& events) { return run(events.next()); }

  // Waits until the server is done with the session's connection, and tells
  // whether the session has ended by then: the server keeps reading until the
  // client closes or aborts, and a session marks itself ended before it lets
  // its channel go.
  static bool ended(TestWebSocketServer& server, const DictationSession& session) {
    (void)ended_session(server, 0);
    return !session.is_live();
  }
};

TEST_F(LiveRoadTest, OneDictationFromHelloToTeardown) {
  TestWebSocketServer server;
  const std::string accepted = server_event(0, R"({"type":"sessionAccepted"})");
  const std::string partial = server_event(1, R"({"type":"transcriptPartial","text":"hello wor"})");
  const std::string final_text = server_event(2, R"({"type":"transcriptFinal","text":"Hello, world."})");
  const std::string completed = server_event(3, R"({"type":"sessionCompleted","outcome":"rejected"})");
  server.push(
      WebSocketScript::accepting({WebSocketStep::receive(), WebSocketStep::text(text_of(server_hello(kOffered))),
                                  WebSocketStep::receive(),  // the start
                                  WebSocketStep::text(accepted), WebSocketStep::text(partial), WebSocketStep::receive(),
                                  WebSocketStep::receive(), WebSocketStep::receive(),  // two frames and their end
                                  // Answered once the client has seen its end of audio out: a close that
                                  // overtook the report of that send would cancel it.
                                  WebSocketStep::stall(), WebSocketStep::text(final_text),
                                  WebSocketStep::text(completed), WebSocketStep::close(1000)}));
  const auto dictation = road_client(server);

  auto session = open(dictation);
  ASSERT_TRUE(session) << session.error();
  auto events = session->take_events();
  ASSERT_TRUE(events);
  const auto session_id = awaited(session->start(started()));
  ASSERT_TRUE(session_id) << session_id.error();
  EXPECT_EQ(session_id->text(), ::velunor::client::testing::kLiveSession);

  const auto expect_next = [&](const std::string& sent) {
    const auto item = next(*events);
    ASSERT_TRUE(item);
    ASSERT_TRUE(*item) << item->error();
    EXPECT_EQ(**item, ::velunor::client::testing::decoded<generated::ServerEvent>(sent));
  };
  expect_next(accepted);
  expect_next(partial);
  ASSERT_TRUE(awaited(session->send_audio(std::vector<std::uint8_t>(3200, 0x01))));
  ASSERT_TRUE(awaited(session->send_audio(std::vector<std::uint8_t>(3200, 0x02))));
  ASSERT_TRUE(awaited(session->end_audio()));
  server.release();
  expect_next(final_text);
  expect_next(completed);
  EXPECT_FALSE(next(*events).has_value());

  const auto seen = ended_session(server, 0);
  EXPECT_EQ(seen.client_close_code, 1000);
  ASSERT_EQ(seen.received.size(), 5U);
  EXPECT_TRUE(seen.received[2].binary);
  EXPECT_EQ(seen.received[2].payload.size(), 3200U + 22U);
  EXPECT_TRUE(seen.received[3].binary);
  EXPECT_NE(seen.received[4].payload.find(R"("frameCount":2)"), std::string::npos);
  EXPECT_TRUE(ended(server, *session));

  // The teardown gave the slot back.
  expect_slot_free(server, dictation);
}

TEST_F(LiveRoadTest, AServerOutrunningTheConsumerEndsTheSession) {
  TestWebSocketServer server;
  std::vector<WebSocketStep> steps{WebSocketStep::receive(), WebSocketStep::text(text_of(server_hello(kOffered))),
                                   WebSocketStep::receive(),
                                   WebSocketStep::text(server_event(0, R"({"type":"sessionAccepted"})"))};
  const std::string long_partial = R"({"type":"transcriptPartial","text":")" + std::string(8000, 'a') + "\"}";
  const unsigned flood = kMaxHeldEventBytes / 8000 + 64;
  for (unsigned sequence = 1; sequence <= flood; ++sequence) {
    steps.push_back(WebSocketStep::text(server_event(sequence, long_partial)));
  }
  server.push(WebSocketScript::accepting(std::move(steps)));
  const auto dictation = road_client(server);

  auto session = open(dictation);
  ASSERT_TRUE(session) << session.error();
  auto events = session->take_events();
  ASSERT_TRUE(events);
  ASSERT_TRUE(awaited(session->start(started())));
  ASSERT_TRUE(ended(server, *session));

  std::optional<DictationItem> last;
  std::size_t items = 0;
  for (auto item = next(*events); item; item = next(*events)) {
    last = std::move(item);
    ++items;
  }
  ASSERT_TRUE(last);
  EXPECT_LT(items, flood + 1);
  EXPECT_EQ(*last, std::unexpected(ClientError::protocol_violation()));
  EXPECT_EQ(ended_session(server, 0).client_close_code, std::nullopt);
}

}  // namespace
}  // namespace velunor::client::live::testing

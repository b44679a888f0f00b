// Clients that break the live protocol, and the service's limits: each
// breach closed with its code, many broken sessions that leak no recogniser,
// sessions beyond the limits turned away, the time-outs, a stopping service,
// an upgrade without a valid device proof, and a whole session's orderly end.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "support/hostile_live_client.hpp"

namespace velunor::service::testing {
namespace {

const std::vector<HostileCase>& hostile_cases() {
  static const std::vector<HostileCase> cases{
      {"a frame out of order",
       true,
       {{hostile_frame(0), true}, {hostile_frame(2), true}},
       1008,
       "",
       R"({"_tag":"InvalidAudio","reason":"sequenceGap"})"},
      {"a frame twice",
       true,
       {{hostile_frame(0), true}, {hostile_frame(0), true}},
       1008,
       "",
       R"({"_tag":"InvalidAudio","reason":"duplicateSequence"})"},
      {"an oversized frame",
       true,
       {{hostile_frame(0, 40000), true}},
       1008,
       "",
       R"({"_tag":"PayloadTooLarge","limit":"audioFrame","maxBytes":32768})"},
      {"an odd frame",
       true,
       {{hostile_frame(0, 3201), true}},
       1008,
       "",
       R"({"_tag":"InvalidAudio","reason":"unsupportedFormat"})"},
      {"a message over the limit", true, {{std::string(70000, 'x'), true}}, 1009, "tooLarge", ""},
      {"a frame after the end",
       true,
       {{hostile_frame(0), true}, {hostile_event(R"({"type":"audioEnded","frameCount":1})")}, {hostile_frame(1), true}},
       1008,
       "outOfOrder",
       R"({"_tag":"InvalidProtocolMessage","reason":"outOfOrder"})"},
      {"an end that miscounts the frames",
       true,
       {{hostile_frame(0), true}, {hostile_event(R"({"type":"audioEnded","frameCount":3})")}},
       1008,
       "",
       R"({"_tag":"InvalidAudio","reason":"sequenceGap"})"},
      {"a frame before the session", false, {{hostile_hello()}, {hostile_frame(0), true}}, 1008, "outOfOrder", ""},
      {"a frame before the hello", false, {{hostile_frame(0), true}}, 1003, "binaryFrame", ""},
      {"text that is no JSON", false, {{"{\"type\":"}}, 1008, "malformedJson", ""},
      {"a hello of another shape", false, {{R"({"type":"clientHello"})"}}, 1008, "schemaViolation", ""},
      {"a hello of another version", false, {{hostile_hello(2)}}, 1008, "unsupportedProtocolVersion", ""},
      {"an event the protocol does not know",
       true,
       {{hostile_event(R"({"type":"dance"})")}},
       1008,
       "unknownEvent",
       R"({"_tag":"InvalidProtocolMessage","reason":"unknownEvent"})"},
      {"an event of another session",
       true,
       {{hostile_event(R"({"type":"heartbeat"})", "3b241101-e2bb-4255-8caf-00000000dead")}},
       1008,
       "inconsistentIdentity",
       R"({"_tag":"InvalidProtocolMessage","reason":"inconsistentIdentity"})"},
      {"a second start",
       true,
       {{hostile_start()}},
       1008,
       "outOfOrder",
       R"({"_tag":"InvalidProtocolMessage","reason":"outOfOrder"})"},
      {"a result before any plan",
       true,
       {{hostile_event(
           R"({"type":"actionResult","result":{"status":"applied","actionId":"22222222-2222-4222-8222-222222222222"}})")}},
       1008,
       "outOfOrder",
       R"({"_tag":"InvalidProtocolMessage","reason":"outOfOrder"})"},
      {"more than the longest dictation", true,
       [] {
         // 300 s of audio in the largest frames, and one more.
         std::vector<Sent> frames;
         const std::size_t bytes = protocol::AudioFrame::max_pcm_bytes & ~std::size_t{1};
         const std::size_t count = 300 * 32000 / bytes + 1;
         for (std::uint32_t i = 0; i <= count; ++i) frames.push_back({hostile_frame(i, bytes), true});
         return frames;
       }(),
       1008, "", R"({"_tag":"DictationTooLong","maxDurationMs":300000})"},
  };
  return cases;
}

TEST_F(HostileClientTest, EachBreachIsClosedWithTheProtocolsCloseCode) {
  for (const auto& c : hostile_cases()) {
    SCOPED_TRACE(c.name);
    const auto ending = play(c);
    EXPECT_EQ(ending.code, c.code);
    EXPECT_EQ(ending.name, c.close_name);
    if (c.error.empty()) {
      for (const auto& text : ending.texts) EXPECT_EQ(text.find(R"("type":"error")"), std::string::npos) << text;
    } else {
      ASSERT_FALSE(ending.texts.empty());
      EXPECT_NE(ending.texts.back().find(R"("error":)" + std::string(c.error)), std::string::npos)
          << ending.texts.back();
    }
  }
  EXPECT_TRUE(service_->decoders().wait_idle(std::chrono::seconds(30)));
}

// Two hundred in CI; VELUNOR_BROKEN_SESSIONS=1000 is the longer run by hand.
TEST_F(HostileClientTest, ManyBrokenSessionsAtOnceLeakNoRecogniser) {
  const int sessions = count_from_environment("VELUNOR_BROKEN_SESSIONS", 200);
  const std::vector<const HostileCase*> started = [] {
    std::vector<const HostileCase*> out;
    for (const auto& c : hostile_cases()) {
      if (c.started && c.messages.size() < 10) out.push_back(&c);
    }
    return out;
  }();
  // Four users at once, each breaking a quarter of the sessions.
  std::vector<Member> members{member_};
  for (int i = 1; i < 4; ++i) {
    members.push_back(
        enrolled("hostile" + std::to_string(i) + "@example.com", std::make_shared<std::vector<std::string>>()));
  }
  std::vector<std::thread> users;
  for (std::size_t u = 0; u < members.size(); ++u) {
    users.emplace_back([&, u] {
      for (std::size_t i = u; i < static_cast<std::size_t>(sessions); i += members.size())
        (void)play(*started[i % started.size()], members[u]);
    });
  }
  for (auto& user : users) user.join();
  ASSERT_TRUE(service_->decoders().wait_idle(std::chrono::seconds(30)));
  EXPECT_EQ(service_->decoders().in_use(), 0U);
  // Kept for the next sessions, never more than the pool holds.
  EXPECT_LE(alive_.load(), 4);
}

TEST_F(HostileClientTest, AWholeSessionEndsWithItsSummaryAndAnOrderlyClose) {
  auto channel = started_channel();
  ASSERT_TRUE(channel);
  send(*channel, {hostile_frame(0), true});
  send(*channel, {hostile_event(R"({"type":"audioEnded","frameCount":1})")});
  std::vector<std::string> texts;
  std::string action;
  while (action.empty()) {
    auto frame = run(*runtime_, channel->receive());
    ASSERT_TRUE(frame);
    texts.push_back(frame->bytes);
    const auto at = frame->bytes.find(R"("actionId":")");
    if (frame->bytes.find("actionPlanned") != std::string::npos) action = frame->bytes.substr(at + 12, 36);
  }
  EXPECT_NE(texts.back().find(R"("text":"Hello.")"), std::string::npos) << texts.back();
  send(*channel,
       {hostile_event(R"({"type":"actionResult","result":{"status":"applied","actionId":")" + action + R"("}})")});
  const auto ending = read_to_close(*channel);
  EXPECT_EQ(ending.code, 1000);
  EXPECT_EQ(ending.name, "sessionEnded");
  ASSERT_EQ(ending.texts.size(), 1U);
  EXPECT_NE(ending.texts[0].find(R"("outcome":"applied")"), std::string::npos);
}

TEST_F(HostileClientTest, SessionsBeyondTheLimitsAreTurnedAway) {
  auto first = started_channel();
  ASSERT_TRUE(first);
  {
    SCOPED_TRACE("a second session of the same user");
    const HostileCase second{"", false, {{hostile_hello()}, {hostile_start()}}, 1008, "", ""};
    auto ending = play(second);
    ASSERT_FALSE(ending.texts.empty());
    EXPECT_NE(ending.texts.back().find(R"({"_tag":"SessionLimitExceeded","scope":"user","max":1})"), std::string::npos)
        << ending.texts.back();
  }
  {
    SCOPED_TRACE("every recogniser taken");
    std::vector<Member> others;
    std::vector<std::shared_ptr<live_client::WebSocketChannel>> open;
    for (int i = 0; i < 4; ++i) others.push_back(enrolled("busy" + std::to_string(i) + "@example.com"));
    for (int i = 0; i < 3; ++i) open.push_back(started_channel(others[static_cast<std::size_t>(i)]));
    // The fifth, asking again and again, is told each time to wait a
    // moment, and the log says once why.
    const HostileCase fifth{"", false, {{hostile_hello()}, {hostile_start()}}, 1008, "", ""};
    for (int attempt = 0; attempt < 3; ++attempt) {
      auto ending = play(fifth, others[3]);
      ASSERT_FALSE(ending.texts.empty());
      EXPECT_NE(ending.texts.back().find(R"({"_tag":"ServerOverloaded","retryAfterMs":2000})"), std::string::npos)
          << ending.texts.back();
    }
    const auto lines = log_.lines();
    const auto told = std::ranges::count_if(lines, [](const auto& line) {
      return line.find(
                 "live sessions turned away, every one of the 4 speech recognisers is in use: 1 since the last "
                 "count") != std::string::npos;
    });
    EXPECT_EQ(told, 1) << ::testing::PrintToString(lines);
  }
}

TEST_F(HostileClientTest, AStoppingServiceClosesItsLiveSessions) {
  auto channel = started_channel();
  ASSERT_TRUE(channel);
  std::thread stopping([this] { service_->stop(); });
  const auto ending = read_to_close(*channel);
  stopping.join();
  EXPECT_EQ(ending.code, 1001);
  EXPECT_EQ(ending.name, "serverShutdown");
}

// Short limits: each time-out is observed as the close it causes.
class LiveTimeOutTest : public HostileClientTest {
 protected:
  // A service whose one limit `time` is short and the others their own
  // length, so that a client a busy machine slows never meets a limit
  // other than the one a case waits for.
  void limited(std::chrono::milliseconds live::LiveOptions::*time,
               std::chrono::milliseconds length = std::chrono::milliseconds(50)) {
    const live::LiveOptions lengths;
    live_options_.hello_time = lengths.hello_time;
    live_options_.start_time = lengths.start_time;
    live_options_.quiet_time = lengths.quiet_time;
    live_options_.*time = length;
    service_->stop();
    service_.reset();
    start();
  }
};

TEST_F(LiveTimeOutTest, AClientThatStaysSilentIsClosed) {
  {
    SCOPED_TRACE("no hello");
    limited(&live::LiveOptions::hello_time);
    auto channel = raw_channel(member_);
    ASSERT_TRUE(channel);
    const auto ending = read_to_close(*channel);
    EXPECT_EQ(ending.name, "helloTimeout");
  }
  {
    SCOPED_TRACE("no start");
    limited(&live::LiveOptions::start_time);
    auto channel = raw_channel(member_);
    ASSERT_TRUE(channel);
    send(*channel, {hostile_hello()});
    const auto ending = read_to_close(*channel);
    EXPECT_EQ(ending.name, "sessionStartTimeout");
    EXPECT_EQ(ending.texts.size(), 1U);
  }
  {
    SCOPED_TRACE("a session that never ends");
    limited(&live::LiveOptions::quiet_time);
    auto channel = started_channel();
    ASSERT_TRUE(channel);
    send(*channel, {hostile_frame(0), true});
    const auto ending = read_to_close(*channel);
    EXPECT_EQ(ending.code, 1008);
    ASSERT_FALSE(ending.texts.empty());
    EXPECT_NE(ending.texts.back().find(R"({"_tag":"SessionCancelled","reason":"clientDisconnected"})"),
              std::string::npos);
  }
  EXPECT_TRUE(service_->decoders().wait_idle(std::chrono::seconds(30)));
}

// A service stopped for longer than the quiet time (a debugger, a frozen
// cgroup, heavy swapping) has not heard the client meanwhile: what the
// client sent waits unread, and the service reads it before it gives anyone
// up as gone.
TEST_F(LiveTimeOutTest, AServiceHeldPastTheQuietTimeReadsWhatWaitedFirst) {
  constexpr auto quiet = std::chrono::milliseconds(400);
  limited(&live::LiveOptions::quiet_time, quiet);
  auto channel = started_channel();
  ASSERT_TRUE(channel);
  // The service's network thread is held as it logs the answer to another
  // request, while the client goes on dictating; then the client ends its
  // audio while the service is still held.
  log_.hold_at("POST ");
  std::thread asking([this] { (void)sign_in("asking@example.com"); });
  std::uint32_t frames = 0;
  while (!log_.held()) send(*channel, {hostile_frame(frames++), true});
  const auto held = std::chrono::steady_clock::now();
  send(*channel, {hostile_frame(frames++), true});
  send(*channel, {hostile_event(R"({"type":"audioEnded","frameCount":)" + std::to_string(frames) + "}")});
  // The stall itself: four quiet times, however busy the machine.
  std::this_thread::sleep_until(held + 4 * quiet);
  log_.release();
  asking.join();
  const auto ending = read_to_close(*channel);
  const bool planned = std::ranges::any_of(ending.texts, [](const std::string& text) {
    return text.find(R"("type":"actionPlanned")") != std::string::npos;
  });
  EXPECT_TRUE(planned) << ::testing::PrintToString(ending.texts);
  EXPECT_TRUE(service_->decoders().wait_idle(std::chrono::seconds(30)));
}

TEST_F(HostileClientTest, AnUpgradeWithoutAValidDeviceProofIsRefused) {
  auto configuration = client::testing::loopback_configuration(origin());
  auto stranger = sign_in("stranger@example.com");
  attach_client(stranger);  // a device key that was never enrolled
  auto trust = client::tls::client_config_trusting_only(service_->authority_pem());
  auto connector = live_client::DefaultWebSocketConnector::create(runtime_->handle(), *trust, clock_);
  client::signer::RequestSigner signer(configuration, std::make_shared<TokenIdentity>(stranger.access_token),
                                       member_.keys, std::make_shared<client::ports::SystemProofFreshness>());
  const auto& descriptor = protocol::endpoints::descriptor(protocol::endpoints::Operation::ConnectDictation);
  auto target = client::http::endpoint_target::request_target(descriptor, {}, {});
  auto request =
      run(*runtime_, signer.sign(async::Duration::from_seconds(10), descriptor.method, *target, protocol::Secret(),
                                 false, client::operations::RequestAuthorization::deviceProof));
  ASSERT_TRUE(request);
  auto channel = run(*runtime_, connector->connect(*request, 1 << 20));
  ASSERT_FALSE(channel);
  const auto* refused = channel.error().as<client::error::ClientError::UpgradeRefused>();
  ASSERT_NE(refused, nullptr) << channel.error().display();
  EXPECT_EQ(refused->status, 401);
}

}  // namespace
}  // namespace velunor::service::testing

// The live tap between a live client and channels in memory. Every task runs
// on one io_context the test polls itself, so after each poll a receive or
// send is either answered or parked: holding is observed, not timed.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velunor/client/live/websocket_connector.hpp"
#include "velunor/client/testing/memory_websocket_channel.hpp"
#include "velunor/ffi/testing/live_tap.hpp"
#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/session/ports/platform.hpp"

namespace velunor::ffi::testing::live_tap_test {

namespace asio = boost::asio;
namespace wire = protocol::generated;
using client::error::ClientError;
using client::live::WebSocketChannel;
using client::live::WebSocketFrame;
using client::testing::MemoryWebSocketChannel;
using client::testing::MemoryWebSocketConnector;
using Item = std::expected<WebSocketFrame, ClientError>;
using Sent = std::expected<void, ClientError>;

const ClientError kSynthetic = ClientError::Disconnected{std::nullopt, std::nullopt};

template <typename T>
T decoded(std::string_view json) {
  auto value = protocol::runtime::schema::decode_canonical<T>(json);
  EXPECT_TRUE(value) << json;
  return std::move(value).value();
}

std::string event(std::string_view payload, std::string_view session = "0b6f6f0a-1c55-4e0b-9a43-5f1e0f6d2a01") {
  return R"({"protocolVersion":1,"sessionId":")" + std::string(session) +
         R"(","eventId":"3b241101-e2bb-4255-8caf-100000000001","sequence":1,"payload":)" + std::string(payload) + "}";
}

const std::string kAccepted = event(R"({"type":"sessionAccepted"})");
const std::string kPartial = event(R"({"type":"transcriptPartial","text":"hello"})");

// An audio frame of the live channel with `pcm` bytes of audio.
std::string audio_frame(std::size_t pcm) {
  std::string bytes(22, '\0');
  bytes[0] = 1;  // protocol version
  bytes[1] = 1;  // frame format
  // A version 4 event id.
  const unsigned char id[16] = {0x3b, 0x24, 0x11, 0x01, 0xe2, 0xbb, 0x42, 0x55,
                                0x8c, 0xaf, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01};
  for (std::size_t i = 0; i < 16; ++i) bytes[6 + i] = static_cast<char>(id[i]);
  bytes += std::string(pcm, '\x01');
  return bytes;
}

template <typename T>
bool ready(const std::future<T>& future) {
  return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

struct Tap : ::testing::Test {
  // Ends every pump and wait: nothing else would resume them.
  void TearDown() override {
    tap->sever();
    settle();
  }
  // Runs everything that can run now.
  void settle() {
    context.restart();
    context.poll();
  }
  template <typename T>
  std::future<T> spawn(asio::awaitable<T> task) {
    auto future = asio::co_spawn(context, std::move(task), asio::use_future);
    settle();
    return future;
  }
  template <typename T>
  T now(asio::awaitable<T> task) {
    auto future = spawn(std::move(task));
    EXPECT_TRUE(ready(future)) << "the call waits";
    return future.get();
  }

  // A channel through the tap over a new channel in memory.
  std::shared_ptr<WebSocketChannel> open(const std::shared_ptr<MemoryWebSocketChannel>& real) {
    real_connector->queue(real);
    const client::SignedRequest request;
    auto made = now(connector->connect(request, 65536));
    EXPECT_TRUE(made);
    return made ? *made : nullptr;
  }

  asio::io_context context;
  std::shared_ptr<harness::LiveTapObject> tap = live_tap(false);
  std::shared_ptr<MemoryWebSocketConnector> real_connector = std::make_shared<MemoryWebSocketConnector>();
  // The pumps run on the test's context.
  std::shared_ptr<const client::live::WebSocketConnector> connector = tap->connector(real_connector, std::nullopt);
  std::shared_ptr<MemoryWebSocketChannel> real = std::make_shared<MemoryWebSocketChannel>();
};

TEST_F(Tap, AFreshTapHasSeenNothingAndHasNoUplink) {
  EXPECT_EQ(tap->server(), "none");
  EXPECT_EQ(tap->session_id(), std::nullopt);
  EXPECT_EQ(tap->opened(), 0u);
  EXPECT_EQ(tap->sent_chunks(), 0u);
  EXPECT_EQ(tap->sent_bytes(), 0u);
  EXPECT_EQ(tap->ended_audio(), 0u);
  EXPECT_EQ(tap->aborted(), 0u);
  EXPECT_EQ(tap->results_sent(), 0u);
  EXPECT_FALSE(tap->accepted());
  EXPECT_FALSE(tap->finished());
  EXPECT_FALSE(tap->sent_context_text());
  EXPECT_FALSE(tap->is_holding());
  EXPECT_FALSE(tap->acceptance_held());
  EXPECT_FALSE(tap->replayed());
  EXPECT_TRUE(live_tap(true)->replayed());
  EXPECT_EQ(tap->held_chunks(), -1);
  EXPECT_EQ(tap->unsent_bytes(), -1);
  EXPECT_EQ(tap->high_water_bytes(), -1);
  EXPECT_FALSE(tap->in_flight());
  EXPECT_EQ(tap->queue_state(), std::nullopt);
  EXPECT_EQ(tap->uplink_end(), std::nullopt);
}

TEST_F(Tap, WhatTheClientReceivesSetsTheVerdictOnceAndTheFirstSessionId) {
  const struct {
    const char* name;
    std::vector<std::string> frames;
    std::optional<ClientError> failure;
    std::string server;
    std::optional<std::string> session;
    bool accepted;
    bool finished;
  } cases[] = {
      {"acceptance", {kAccepted}, {}, "none", "0b6f6f0a-1c55-4e0b-9a43-5f1e0f6d2a01", true, false},
      {"completion with an outcome then an error",
       {event(R"({"type":"sessionCompleted","outcome":"applied"})"),
        event(R"({"type":"error","error":{"_tag":"RateLimited"}})")},
       {},
       "sessionCompleted.applied",
       "0b6f6f0a-1c55-4e0b-9a43-5f1e0f6d2a01",
       false,
       true},
      {"completion without an outcome",
       {event(R"({"type":"sessionCompleted"})")},
       {},
       "sessionCompleted.",
       "0b6f6f0a-1c55-4e0b-9a43-5f1e0f6d2a01",
       false,
       true},
      {"an error event",
       {event(R"({"type":"error","error":{"_tag":"RateLimited"}})")},
       {},
       "error.RateLimited",
       "0b6f6f0a-1c55-4e0b-9a43-5f1e0f6d2a01",
       false,
       true},
      {"the first session id stays",
       {event(R"({"type":"transcriptPartial","text":"a"})", "first"),
        event(R"({"type":"transcriptPartial","text":"b"})", "second")},
       {},
       "none",
       "first",
       false,
       false},
      {"text that does not parse, a document without payload, a binary frame",
       {"{not json", R"({"sessionId":"s","type":"sessionAccepted"})"},
       {},
       "none",
       std::nullopt,
       false,
       false},
      {"a failed channel after a partial",
       {kPartial},
       ClientError::Disconnected{1011, std::nullopt},
       "disconnected",
       "0b6f6f0a-1c55-4e0b-9a43-5f1e0f6d2a01",
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto channel = std::make_shared<MemoryWebSocketChannel>();
    for (const auto& frame : c.frames) channel->push_text(frame);
    channel->push(WebSocketFrame::binary("\x01\x02"));
    if (c.failure) channel->fail_receives(*c.failure);
    const auto through = open(channel);
    ASSERT_TRUE(through);
    for (const auto& frame : c.frames) {
      const auto item = now(through->receive());
      ASSERT_TRUE(item);
      EXPECT_EQ(item->bytes, frame) << "delivered unchanged";
    }
    EXPECT_TRUE(now(through->receive())) << "the binary frame";
    if (c.failure) {
      EXPECT_EQ(now(through->receive()), Item(std::unexpected(*c.failure)));
    }
    EXPECT_EQ(tap->server(), c.server);
    EXPECT_EQ(tap->session_id(), c.session);
    EXPECT_EQ(tap->accepted(), c.accepted);
    EXPECT_EQ(tap->finished(), c.finished);
  }
}

TEST_F(Tap, WhatTheRealChannelAcceptsIsCounted) {
  const auto through = open(real);
  ASSERT_TRUE(through);
  const struct {
    const char* name;
    WebSocketFrame frame;
    std::uint32_t chunks;
    std::uint64_t bytes;
  } frames[] = {
      {"an audio frame of 6 bytes", WebSocketFrame::binary(audio_frame(6)), 1, 6},
      {"an empty binary frame", WebSocketFrame::binary(""), 2, 6},
      {"a binary frame that is no audio frame", WebSocketFrame::binary("\x01\x02\x03"), 3, 6},
      {"another audio frame", WebSocketFrame::binary(audio_frame(4)), 4, 10},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(f.name);
    EXPECT_TRUE(now(through->send(f.frame)));
    EXPECT_EQ(tap->sent_chunks(), f.chunks);
    EXPECT_EQ(tap->sent_bytes(), f.bytes);
  }
  const struct {
    std::string payload;
    std::uint32_t ended;
    std::uint32_t results;
    bool context;
  } texts[] = {
      {R"({"type":"sessionStarted","context":{"before":"Dear ","selected":"","after":""}})", 0, 0, true},
      {R"({"type":"audioEnded"})", 1, 0, true},
      {R"({"type":"actionResult"})", 1, 1, true},
      {R"({"type":"sessionStarted","context":{"before":""}})", 1, 1, false},
      {R"({"type":"sessionStarted","context":{"before":"x"}})", 1, 1, true},
      {R"({"type":"sessionStarted"})", 1, 1, false},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.payload);
    EXPECT_TRUE(now(through->send(WebSocketFrame::text(event(t.payload)))));
    EXPECT_EQ(tap->ended_audio(), t.ended);
    EXPECT_EQ(tap->results_sent(), t.results);
    EXPECT_EQ(tap->sent_context_text(), t.context);
  }
  EXPECT_EQ(real->sent_count(), 10u) << "everything passed through";

  real->fail_sends(ClientError::transport(client::error::TransportFailure::unavailable));
  EXPECT_FALSE(now(through->send(WebSocketFrame::binary(audio_frame(2)))));
  EXPECT_EQ(tap->sent_chunks(), 4u) << "a refused frame is not counted";
}

TEST_F(Tap, ASecondConnectionStartsAfreshAndRetiresTheFirst) {
  const auto first = open(real);
  ASSERT_TRUE(first);
  real->push_text(kAccepted);
  real->push_text(event(R"({"type":"sessionCompleted","outcome":"applied"})"));
  EXPECT_TRUE(now(first->receive()));
  EXPECT_TRUE(now(first->send(WebSocketFrame::binary(audio_frame(6)))));
  first->abort();
  tap->hold();
  tap->hold_events(true);
  tap->hold_acceptance(true);
  ASSERT_TRUE(tap->accepted());
  ASSERT_EQ(tap->aborted(), 1u);

  const auto second_real = std::make_shared<MemoryWebSocketChannel>();
  const auto second = open(second_real);
  ASSERT_TRUE(second);
  EXPECT_EQ(tap->opened(), 2u);
  EXPECT_FALSE(tap->accepted());
  EXPECT_EQ(tap->session_id(), std::nullopt);
  EXPECT_EQ(tap->sent_chunks(), 0u);
  EXPECT_EQ(tap->sent_bytes(), 0u);
  EXPECT_EQ(tap->aborted(), 0u);
  EXPECT_GE(real->abort_calls(), 2u) << "the client's abort and the retirement";

  EXPECT_EQ(now(first->receive()), Item(std::unexpected(kSynthetic)));
  EXPECT_EQ(now(first->send(WebSocketFrame::text(kPartial))), Sent(std::unexpected(kSynthetic)));
  first->abort();
  EXPECT_EQ(tap->server(), "none") << "the retired channel records nothing";
  EXPECT_EQ(tap->aborted(), 0u);

  // The switches carried over: audio and events are held on the new channel.
  second_real->push_text(kPartial);
  auto receiving = spawn(second->receive());
  auto sending = spawn(second->send(WebSocketFrame::binary(audio_frame(2))));
  EXPECT_FALSE(ready(receiving));
  EXPECT_FALSE(ready(sending));
  EXPECT_TRUE(tap->is_holding());
  tap->release();
  tap->forward();
  settle();
  ASSERT_TRUE(ready(receiving) && ready(sending));
  EXPECT_TRUE(receiving.get());
  EXPECT_TRUE(sending.get());
}

TEST_F(Tap, HeldAudioWaitsWhileTextPasses) {
  const auto through = open(real);
  ASSERT_TRUE(through);
  tap->hold();
  auto sending = spawn(through->send(WebSocketFrame::binary(audio_frame(6))));
  EXPECT_FALSE(ready(sending));
  EXPECT_TRUE(tap->is_holding());
  EXPECT_TRUE(now(through->send(WebSocketFrame::text(event(R"({"type":"audioEnded"})")))));
  EXPECT_EQ(real->sent_count(), 1u);
  EXPECT_EQ(tap->sent_chunks(), 0u);
  tap->release();
  settle();
  ASSERT_TRUE(ready(sending));
  EXPECT_TRUE(sending.get());
  EXPECT_FALSE(tap->is_holding());
  EXPECT_EQ(tap->sent_chunks(), 1u);
  EXPECT_EQ(tap->sent_bytes(), 6u);

  // A held frame whose connection stops is refused with the stop.
  tap->hold();
  auto stopped = spawn(through->send(WebSocketFrame::binary(audio_frame(2))));
  EXPECT_FALSE(ready(stopped));
  tap->sever();
  settle();
  ASSERT_TRUE(ready(stopped));
  EXPECT_EQ(stopped.get(), Sent(std::unexpected(kSynthetic)));
  EXPECT_FALSE(tap->is_holding());
}

TEST_F(Tap, TheAcceptanceIsHeldAloneUntilLetGo) {
  tap->hold_acceptance(true);
  const auto through = open(real);
  ASSERT_TRUE(through);
  real->push_text(kPartial);
  real->push_text(kAccepted);
  real->push_text(kPartial);
  settle();
  EXPECT_FALSE(tap->acceptance_held()) << "a partial is at the front";
  EXPECT_TRUE(now(through->receive()));
  EXPECT_TRUE(tap->acceptance_held());
  auto receiving = spawn(through->receive());
  EXPECT_FALSE(ready(receiving));
  EXPECT_FALSE(tap->accepted());

  tap->hold_events(true);
  EXPECT_FALSE(tap->acceptance_held()) << "every event is held now";
  tap->hold_events(false);
  EXPECT_TRUE(tap->acceptance_held());

  tap->hold_acceptance(false);
  settle();
  ASSERT_TRUE(ready(receiving));
  EXPECT_EQ(receiving.get()->bytes, kAccepted);
  EXPECT_TRUE(tap->accepted());
  EXPECT_FALSE(tap->acceptance_held());
  EXPECT_EQ(now(through->receive())->bytes, kPartial);
}

TEST_F(Tap, HeldEventsKeepTheRealChannelsFailureBackButNotTheClientsAbort) {
  const ClientError failure = ClientError::Disconnected{1011, std::nullopt};
  tap->hold_events(true);
  real->push_text(kPartial);
  real->fail_receives(failure);
  const auto through = open(real);
  ASSERT_TRUE(through);
  auto receiving = spawn(through->receive());
  EXPECT_FALSE(ready(receiving));
  EXPECT_EQ(now(through->send(WebSocketFrame::text(kPartial))), Sent(std::unexpected(failure)))
      << "the pump has stored the failure";
  EXPECT_FALSE(tap->finished());

  tap->forward();
  settle();
  ASSERT_TRUE(ready(receiving));
  EXPECT_EQ(receiving.get()->bytes, kPartial);
  EXPECT_EQ(now(through->receive()), Item(std::unexpected(failure)));
  EXPECT_EQ(now(through->receive()), Item(std::unexpected(failure))) << "the same error again";
  EXPECT_EQ(tap->server(), "disconnected");
  EXPECT_TRUE(tap->finished());

  // On a new channel, held events do not hold back the client's own abort.
  tap->hold_events(true);
  const auto again_real = std::make_shared<MemoryWebSocketChannel>();
  again_real->push_text(kAccepted);
  const auto again = open(again_real);
  ASSERT_TRUE(again);
  auto held = spawn(again->receive());
  EXPECT_FALSE(ready(held));
  again->abort();
  again->abort();
  settle();
  ASSERT_TRUE(ready(held));
  EXPECT_EQ(held.get(), Item(std::unexpected(ClientError::cancelled())));
  EXPECT_EQ(tap->aborted(), 2u) << "once per call";
  EXPECT_EQ(tap->server(), "cancelled");
}

TEST_F(Tap, CloseCancelsWithoutCountingAnAbort) {
  const auto through = open(real);
  ASSERT_TRUE(through);
  real->push_text(kPartial);
  through->close(1000);
  EXPECT_EQ(real->close_code(), std::optional<std::uint16_t>(1000));
  EXPECT_EQ(now(through->receive()), Item(std::unexpected(ClientError::cancelled())));
  EXPECT_EQ(now(through->send(WebSocketFrame::text(kPartial))), Sent(std::unexpected(ClientError::cancelled())));
  EXPECT_EQ(tap->aborted(), 0u);
  EXPECT_EQ(tap->server(), "cancelled");
}

TEST_F(Tap, SeveringDisconnectsTheClientUnlessAVerdictCameFirst) {
  const auto through = open(real);
  ASSERT_TRUE(through);
  auto receiving = spawn(through->receive());
  EXPECT_FALSE(ready(receiving));
  tap->sever();
  settle();
  ASSERT_TRUE(ready(receiving));
  EXPECT_EQ(receiving.get(), Item(std::unexpected(kSynthetic)));
  EXPECT_EQ(tap->server(), "disconnected");
  EXPECT_TRUE(tap->finished());
  EXPECT_GE(real->abort_calls(), 1u);
  EXPECT_EQ(now(through->send(WebSocketFrame::binary(audio_frame(2)))), Sent(std::unexpected(kSynthetic)));

  // With the verdict recorded first, the sever keeps it; the sever lasts
  // only until the next channel.
  const auto next_real = std::make_shared<MemoryWebSocketChannel>();
  next_real->push_text(event(R"({"type":"sessionCompleted","outcome":"applied"})"));
  const auto next = open(next_real);
  ASSERT_TRUE(next);
  EXPECT_TRUE(now(next->receive()));
  tap->sever();
  EXPECT_EQ(now(next->receive()), Item(std::unexpected(kSynthetic)));
  EXPECT_EQ(tap->server(), "sessionCompleted.applied");
}

TEST(TapTexts, EveryClientErrorCaseHasItsVerdictName) {
  const std::vector<std::pair<ClientError, std::string>> rows{
      {ClientError::api(decoded<wire::ApiError>(R"({"_tag":"Forbidden","reason":"notPermitted"})")), "api"},
      {ClientError::UpgradeRefused{503, true}, "upgradeRefused"},
      {ClientError::Incompatible{decoded<wire::HelloRejected>(
           R"({"type":"helloRejected","error":{"_tag":"IncompatibleClient","reason":"agentVersionTooOld"},)"
           R"("supportedProtocolVersions":[2,3],"minimumAgentVersion":"2.0.0"})")},
       "incompatible"},
      {ClientError::Session{decoded<wire::SessionFailure>(
                                R"({"_tag":"OutcomeUnknown","actionId":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
                                R"("reason":"disconnected"})"),
                            std::nullopt},
       "session"},
      {ClientError::Disconnected{1000, std::nullopt}, "disconnected"},
      {ClientError::OutcomeUnknown{decoded<wire::ActionId>(R"("0f8fad5b-d9cb-469f-a165-70867728950e")")},
       "outcomeUnknown"},
      {ClientError::indeterminate(client::operations::ControlOperation::updatePreferences), "indeterminate"},
      {ClientError::transport(client::error::TransportFailure::timeout), "transport"},
      {ClientError::cancelled(), "cancelled"},
      {ClientError::protocol_violation(), "protocolViolation"},
      {ClientError::local(client::error::LocalFailure::signing), "local"},
      {ClientError::identity(client::error::IdentityFailure::offline), "identity"},
  };
  ASSERT_EQ(rows.size(), std::variant_size_v<ClientError::Value>);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].first.case_number(), i + 1) << "the rows follow the case order";
    EXPECT_EQ(verdict_name(rows[i].first), rows[i].second);
  }
}

TEST(TapTexts, EveryUplinkEndAndQueueStateHasItsText) {
  using audio::capture::AudioCaptureFailure;
  using audio::capture::CaptureEndedBy;
  using audio::microphone::MicrophoneAuthorization;
  using audio::microphone::MicrophoneInputFailure;
  using audio::uplink::AudioUplinkEnd;
  using audio::uplink::UplinkCancel;
  using audio::uplink::UplinkFailure;
  using State = audio::capture::UnsentAudioState;
  const auto capture = [](AudioCaptureFailure failure) {
    return AudioUplinkEnd{AudioUplinkEnd::Failed{UplinkFailure{UplinkFailure::Capture{std::move(failure)}}}};
  };
  const auto input = [&](MicrophoneInputFailure failure) {
    return capture(AudioCaptureFailure{AudioCaptureFailure::Input{std::move(failure)}});
  };
  const auto too_large =
      decoded<wire::SessionFailure>(R"({"_tag":"PayloadTooLarge","limit":"unsentAudio","maxBytes":160000})");
  const std::vector<std::pair<AudioUplinkEnd, std::string>> ends{
      {{AudioUplinkEnd::Finished{CaptureEndedBy::Release}}, "finished.release"},
      {{AudioUplinkEnd::Finished{CaptureEndedBy::DurationLimit}}, "finished.durationLimit"},
      {{AudioUplinkEnd::Cancelled{UplinkCancel::User}}, "cancelled.user"},
      {{AudioUplinkEnd::Cancelled{UplinkCancel::HoldCancelled}}, "cancelled.holdCancelled"},
      {{AudioUplinkEnd::Cancelled{UplinkCancel::Disconnected}}, "cancelled.disconnected"},
      {{AudioUplinkEnd::Cancelled{UplinkCancel::SessionEnded}}, "cancelled.sessionEnded"},
      {{AudioUplinkEnd::Cancelled{UplinkCancel::CaptureCancelled}}, "cancelled.captureCancelled"},
      {{AudioUplinkEnd::Failed{UplinkFailure{UplinkFailure::UnsentAudio{too_large, false}}}},
       "failed.unsentAudio.awaitingAcceptance"},
      {{AudioUplinkEnd::Failed{UplinkFailure{UplinkFailure::UnsentAudio{too_large, true}}}},
       "failed.unsentAudio.streaming"},
      {input({MicrophoneInputFailure::NotAuthorized{MicrophoneAuthorization::Denied}}), "failed.capture.notAuthorized"},
      {input({MicrophoneInputFailure::NoInputChosen{}}), "failed.capture.noInput"},
      {input({MicrophoneInputFailure::ChosenInputMissing{}}), "failed.capture.chosenInputMissing"},
      {input({MicrophoneInputFailure::InputDisconnected{}}), "failed.capture.inputDisconnected"},
      {input({MicrophoneInputFailure::InputUnavailable{}}), "failed.capture.inputUnavailable"},
      {input({MicrophoneInputFailure::CaptureFailed{-50}}), "failed.capture.captureFailed"},
      {capture({AudioCaptureFailure::UnsupportedFormat{}}), "failed.capture.unsupportedFormat"},
      {capture({AudioCaptureFailure::Overflow{}}), "failed.capture.overflow"},
      {{AudioUplinkEnd::Failed{UplinkFailure{UplinkFailure::Transport{}}}}, "failed.transport"},
      {{AudioUplinkEnd::Failed{UplinkFailure{UplinkFailure::InternalGap{}}}}, "failed.internalGap"},
  };
  for (const auto& [end, text] : ends) EXPECT_EQ(uplink_end_text(end), text);

  const std::vector<std::pair<State, std::string>> states{
      {{State::Open{}}, "open"},
      {{State::Finished{CaptureEndedBy::Release}}, "finished"},
      {{State::Overflowed{too_large}}, "overflowed"},
      {{State::Failed{AudioCaptureFailure{AudioCaptureFailure::Overflow{}}}}, "failed"},
      {{State::Discarded{}}, "discarded"},
  };
  for (const auto& [state, text] : states) EXPECT_EQ(queue_state_text(state), text);
}

}  // namespace velunor::ffi::testing::live_tap_test

#pragma once

// Clients of the service's live channel that send what no well-behaved
// client sends: the raw channel's messages (hello, events, the start and
// audio frames, each as the test shapes it), a script of them and the close
// it should end with, and the fixture that plays them over recognisers that
// cost nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/live_fixture.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/path.hpp"
#include "velunor/service/recognition/recogniser.hpp"

namespace velunor::service::testing {

// A recogniser that hears the same word whatever it is given, costs
// nothing, and counts how many of it are alive.
class CountedRecogniser final : public recognition::Recogniser {
 public:
  explicit CountedRecogniser(std::atomic<int>& alive) : alive_(alive) { ++alive_; }
  ~CountedRecogniser() override { --alive_; }
  void begin() override {}
  void accept(std::span<const std::int16_t>) override {}
  std::string partial() override { return {}; }
  std::string finish() override { return "hello"; }

 private:
  std::atomic<int>& alive_;
};

inline std::string hostile_hello(int version = 1) {
  return R"({"type":"clientHello","protocolVersion":)" + std::to_string(version) +
         R"(,"agentVersion":"1.2.3","platform":"macos","capabilities":{"audioStreaming":true,)"
         R"("focusedElement":true,"readSelection":true,"readSurroundingText":true,"insertText":true,)"
         R"("syntheticKeys":false,"clipboard":false}})";
}

inline std::string hostile_event(std::string_view payload, std::string_view session = client::testing::kLiveSession) {
  return R"({"protocolVersion":1,"sessionId":")" + std::string(session) +
         R"(","eventId":"3b241101-e2bb-4255-8caf-000000000001","payload":)" + std::string(payload) + "}";
}

inline std::string hostile_start() {
  return hostile_event(protocol::json::canonical::serialize(client::testing::started().canonical_json()));
}

inline std::string hostile_frame(std::uint32_t sequence, std::size_t bytes = 3200) {
  const protocol::AudioFrame audio{*protocol::generated::EventId::make(protocol::runtime::NativeText::from_text(
                                       "3b241101-e2bb-4255-8caf-000000000002")),
                                   std::vector<std::uint8_t>(bytes, 0), 1, sequence};
  auto encoded = audio.encode();
  if (encoded) return std::string(encoded->begin(), encoded->end());
  // Past the codec's own bound: the header of a frame, then the bytes.
  const protocol::AudioFrame header{audio.event_id, {}, 1, sequence};
  auto bare = header.encode();
  std::string raw(bare->begin(), bare->end());
  raw.append(bytes, '\0');
  return raw;
}

// One message of a hostile script: text, or binary.
struct Sent {
  std::string bytes;
  bool binary = false;
};

struct HostileCase {
  const char* name;
  // Whether the script starts after the hello and the accepted start.
  bool started;
  std::vector<Sent> messages;
  std::uint16_t code;
  // The close's reason by the client's name for it; empty when the client
  // has no name for it.
  std::string_view close_name;
  // What the error event before the close holds, if one is sent.
  std::string_view error;
};

class HostileClientTest : public LiveFixture {
 protected:
  HostileClientTest() {
    live_options_.recognisers = [this]() -> std::expected<std::unique_ptr<recognition::Recogniser>, std::string> {
      return std::make_unique<CountedRecogniser>(alive_);
    };
    live_options_.decoders = 4;
  }

  void send(live_client::WebSocketChannel& channel, const Sent& message) {
    (void)run(*runtime_, channel.send(message.binary ? live_client::WebSocketFrame::binary(message.bytes)
                                                     : live_client::WebSocketFrame::text(message.bytes)));
  }

  // A channel whose hello was answered and whose session was accepted.
  std::shared_ptr<live_client::WebSocketChannel> started_channel() { return started_channel(member_); }
  std::shared_ptr<live_client::WebSocketChannel> started_channel(Member& member) {
    auto channel = raw_channel(member);
    if (!channel) return nullptr;
    send(*channel, {hostile_hello()});
    auto answer = run(*runtime_, channel->receive());
    EXPECT_TRUE(answer && answer->bytes.find("serverHello") != std::string::npos);
    send(*channel, {hostile_start()});
    auto accepted = run(*runtime_, channel->receive());
    EXPECT_TRUE(accepted && accepted->bytes.find("sessionAccepted") != std::string::npos);
    return channel;
  }

  // What the server sent until it closed: its text messages, and the close
  // code and the client's name for it.
  struct Ending {
    std::vector<std::string> texts;
    std::optional<std::uint16_t> code;
    std::string name;
  };
  Ending read_to_close(live_client::WebSocketChannel& channel) {
    Ending out;
    while (true) {
      auto frame = run(*runtime_, channel.receive());
      if (frame) {
        out.texts.push_back(frame->bytes);
        continue;
      }
      if (const auto* closed = frame.error().as<client::error::ClientError::Disconnected>()) {
        out.code = closed->code;
        if (closed->frame) out.name = std::string(client::close_frames::wire_name(*closed->frame));
      }
      channel.close(1000);
      return out;
    }
  }

  // The session ends as the client ends it once the action planned in
  // this event has been applied, so that the next one of the same user is
  // not turned away while this one still counts. False when the event
  // holds no action.
  bool applied(live_client::WebSocketChannel& channel, const protocol::json::JsonValue& planned) {
    const auto* action = protocol::json::value_at(planned, {"payload", "action", "actionId"});
    if (action == nullptr) return false;
    send(channel, {hostile_event(R"({"type":"actionResult","result":{"status":"applied","actionId":")" +
                                 action->text().value_or("") + R"("}})")});
    (void)read_to_close(channel);
    return true;
  }

  Ending play(const HostileCase& c) { return play(c, member_); }
  Ending play(const HostileCase& c, Member& member) {
    auto channel = c.started ? started_channel(member) : raw_channel(member);
    if (!channel) return {};
    for (const auto& message : c.messages) send(*channel, message);
    return read_to_close(*channel);
  }

  std::atomic<int> alive_{0};
};

}  // namespace velunor::service::testing

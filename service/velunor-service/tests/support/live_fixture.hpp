#pragma once

// The service's live channel driven by the real live client of the core
// (the dictation client and its session) over loopback TLS, and by a raw
// channel of the same connector for what no well-behaved client sends.

#include <functional>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/live_session_samples.hpp"
#include "support/service_fixture.hpp"
#include "support/test_keyboard_key.hpp"
#include "velunor/client/http/endpoint_target.hpp"
#include "velunor/client/live/default_websocket_connector.hpp"
#include "velunor/client/live/dictation_client.hpp"
#include "velunor/client/signer/request_signer.hpp"
#include "velunor/client/testing/loopback_dictation_client.hpp"
#include "velunor/client/testing/numbered_identifiers.hpp"
#include "velunor/protocol/audio_frame.hpp"
#include "velunor/protocol/endpoints/catalogue.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::service::testing {

namespace live_client = client::live;

// The samples of a 16-bit PCM WAV file, as little-endian bytes.
inline std::vector<std::uint8_t> wav_pcm(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size =
        bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | static_cast<std::uint32_t>(bytes[at + 7]) << 24;
    if (std::string_view(reinterpret_cast<const char*>(&bytes[at]), 4) == "data") {
      const auto end = std::min<std::size_t>(bytes.size(), at + 8 + size);
      return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(end & ~std::size_t{1}));
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

// The test sentences, in the order of their files.
inline std::vector<std::string> speech_sentences() {
  std::ifstream in(VELUNOR_SPEECH_LIST);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

inline std::filesystem::path speech_file(std::size_t n) {
  return std::filesystem::path(VELUNOR_SPEECH_DIR) / (std::to_string(n) + ".wav");
}

// What one dictation through the real client brought.
struct DictationRun {
  // Each partial as it came; the last may come again while the final
  // words are being made.
  std::vector<std::string> partials;
  std::optional<std::string> final_text;
  std::optional<std::string> planned;
  std::optional<std::string> outcome;
  // What ended the event stream, as the client shows it.
  std::string ending;
  // The server's failure that ended the session, as the client read it.
  std::optional<std::string> failure;
};

class LiveFixture : public ServiceFixture {
 protected:
  // Told of the type of each event a dictation receives.
  std::function<void(const std::string& type)> on_event_;
  void SetUp() override {
    ServiceFixture::SetUp();
    member_ = enrolled("live@example.com");
  }

  live_client::DictationClient dictation_client(Member& member) {
    auto trust = client::tls::client_config_trusting_only(service_->authority_pem());
    EXPECT_TRUE(trust);
    auto connector = live_client::DefaultWebSocketConnector::create(runtime_->handle(), *trust, clock_);
    EXPECT_TRUE(connector);
    auto made = live_client::DictationClient::make(
        client::testing::loopback_configuration(origin()), std::make_shared<TokenIdentity>(member.access_token),
        member.keys, std::make_shared<live_client::DefaultWebSocketConnector>(std::move(*connector)),
        live_client::DictationSeams{runtime_->handle(), std::make_shared<client::ports::SystemProofFreshness>(), clock_,
                                    std::make_shared<client::testing::NumberedIdentifiers>()});
    EXPECT_TRUE(made) << (made ? std::string() : made.error().display());
    return std::move(*made);
  }

  // One dictation of spoken sentence 4 by a keyboard that signs with `key`
  // alone.
  DictationRun dictate_with_key(const std::shared_ptr<client::testing::TestKeyboardKey>& key) {
    auto trust = client::tls::client_config_trusting_only(service_->authority_pem());
    auto connector = live_client::DefaultWebSocketConnector::create(runtime_->handle(), *trust, clock_);
    auto keyboard = live_client::DictationClient::keyboard(
        client::testing::loopback_configuration(origin()), key,
        std::make_shared<live_client::DefaultWebSocketConnector>(std::move(*connector)),
        live_client::DictationSeams{runtime_->handle(), std::make_shared<client::ports::SystemProofFreshness>(), clock_,
                                    std::make_shared<client::testing::NumberedIdentifiers>()});
    EXPECT_TRUE(keyboard);
    return dictate(*keyboard, wav_pcm(speech_file(4)));
  }

  // One dictation as the desktop client makes it: the audio in the 100 ms
  // chunks the capture pipeline sends, the end of audio, the planned action
  // reported applied, and the events read to the end.
  DictationRun dictate(const live_client::DictationClient& client, const std::vector<std::uint8_t>& pcm) {
    DictationRun out;
    const auto offered = *protocol::generated::AgentCapabilities::make(true, true, true, true, true, false, false);
    auto session = run(*runtime_, client.open(offered));
    if (!session) {
      out.ending = session.error().display();
      return out;
    }
    auto events = session->take_events();
    auto started = run(*runtime_, session->start(client::testing::started()));
    if (!started) {
      out.ending = started.error().display();
      return out;
    }
    for (std::size_t at = 0; at < pcm.size(); at += 3200) {
      const auto end = std::min(pcm.size(), at + 3200);
      auto sent = run(*runtime_,
                      session->send_audio(std::vector<std::uint8_t>(pcm.begin() + static_cast<std::ptrdiff_t>(at),
                                                                    pcm.begin() + static_cast<std::ptrdiff_t>(end))));
      if (!sent) break;
    }
    (void)run(*runtime_, session->end_audio());
    while (true) {
      auto item = run(*runtime_, events->next());
      if (!item) break;
      if (!*item) {
        out.ending = item->error().display();
        if (const auto* failed = item->error().as<client::error::ClientError::Session>())
          out.failure = protocol::runtime::schema::canonical_bytes(failed->failure);
        break;
      }
      const auto json = (*item)->canonical_json();
      const auto* payload = json.get("payload");
      const auto type = payload->get("type")->text().value_or("");
      if (type == "transcriptPartial") out.partials.push_back(payload->get("text")->text().value_or(""));
      if (on_event_) on_event_(type);
      if (type == "transcriptFinal") out.final_text = payload->get("text")->text().value_or("");
      if (type == "sessionCompleted") out.outcome = payload->get("outcome")->text().value_or("");
      if (type == "actionPlanned") {
        const auto* action = payload->get("action");
        out.planned = action->get("text")->text().value_or("");
        const auto id = action->get("actionId")->text().value_or("");
        auto result = protocol::runtime::schema::decode_canonical<protocol::generated::ActionResult>(
            R"({"status":"applied","actionId":")" + id + R"("})");
        EXPECT_TRUE(result);
        if (result) (void)run(*runtime_, session->send_action_result(std::move(*result)));
      }
    }
    return out;
  }

  // A raw channel of the client's connector, upgraded with the member's
  // device proof: for what the live client never sends.
  std::shared_ptr<live_client::WebSocketChannel> raw_channel(Member& member) {
    auto configuration = client::testing::loopback_configuration(origin());
    client::signer::RequestSigner signer(configuration, std::make_shared<TokenIdentity>(member.access_token),
                                         member.keys, std::make_shared<client::ports::SystemProofFreshness>());
    const auto& descriptor = protocol::endpoints::descriptor(protocol::endpoints::Operation::ConnectDictation);
    auto target = client::http::endpoint_target::request_target(descriptor, {}, {});
    EXPECT_TRUE(target);
    auto request =
        run(*runtime_, signer.sign(async::Duration::from_seconds(10), descriptor.method, *target, protocol::Secret(),
                                   false, client::operations::RequestAuthorization::deviceProof));
    EXPECT_TRUE(request) << (request ? std::string() : request.error().display());
    auto trust = client::tls::client_config_trusting_only(service_->authority_pem());
    auto connector = live_client::DefaultWebSocketConnector::create(runtime_->handle(), *trust, clock_);
    auto channel = run(*runtime_, connector->connect(*request, 1 << 20));
    EXPECT_TRUE(channel) << (channel ? std::string() : channel.error().display());
    return channel ? *channel : nullptr;
  }

  std::shared_ptr<async::TestClock> clock_ = std::make_shared<async::TestClock>();
  Member member_;
};

}  // namespace velunor::service::testing

#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "session_harness.hpp"
#include "support/running.hpp"
#include "velunor/audio/pcm/normalizer.hpp"
#include "velunor/client/live/dictation_client.hpp"
#include "velunor/client/testing/dictation_peer.hpp"
#include "velunor/client/testing/loopback_dictation_client.hpp"
#include "velunor/session/adapters/client_live_opening.hpp"

// The dictation session over the real live client: a device-signed
// WebSocket to the scripted dictation peer on loopback (plain, or TLS with a
// certificate authority of the test's own), every wait of the session and
// the client on one test clock.
namespace velunor::session::testing {

namespace ct = client::testing;

// Audio the fake microphone plays: `count` buffers of a tenth of a second of
// a quiet tone at 16 kHz, mono.
inline std::vector<std::pair<audio::pcm::PcmBuffer, std::optional<audio::Duration>>> tone(int count) {
  std::vector<std::pair<audio::pcm::PcmBuffer, std::optional<audio::Duration>>> buffers;
  const auto format = audio::pcm::PcmFormat::create(1, false, 16000).value();
  for (int i = 0; i < count; ++i) {
    std::vector<float> samples(1600);
    for (std::size_t s = 0; s < samples.size(); ++s) {
      samples[s] = 0.1F * std::sin(static_cast<float>(i * 1600 + static_cast<int>(s)) / 8.0F);
    }
    buffers.emplace_back(audio::pcm::PcmBuffer::create(format, 1600, std::move(samples)).value(), std::nullopt);
  }
  return buffers;
}

// The bytes the capture makes of those buffers: 16-bit little-endian PCM.
inline std::vector<std::uint8_t> conditioned(
    const std::vector<std::pair<audio::pcm::PcmBuffer, std::optional<audio::Duration>>>& buffers) {
  audio::pcm::PcmNormalizer normalizer(16000);
  std::vector<std::int16_t> samples;
  for (const auto& [buffer, at] : buffers) normalizer.normalize(buffer, samples);
  normalizer.flush(samples);
  std::vector<std::uint8_t> bytes;
  for (const auto sample : samples) {
    const auto value = static_cast<std::uint16_t>(sample);
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  return bytes;
}

// Waits for a condition that another thread brings about; false after the
// safety limit (a failing test, never a passing one).
inline bool eventually(const std::function<bool()>& condition) {
  return async::test_changes().wait_until_for(condition, RecordingObserver::safety_limit);
}

// The live client of one test against the peer.
class LivePeer {
 public:
  explicit LivePeer(bool tls = false)
      : server(tls ? std::optional<ct::TestCertificate>(ca.issue_loopback()) : std::nullopt) {}

  client::config::ClientConfiguration configuration() const { return ct::loopback_configuration(server.origin()); }

  client::live::DictationClient client(std::optional<client::config::ClientConfiguration> configured = std::nullopt) {
    auto made = ct::loopback_dictation_client(configured ? std::move(*configured) : configuration(),
                                              ca.certificate_pem(), clock, ct::shared_runtime(), ids);
    EXPECT_TRUE(made) << made.error();
    return std::move(made).value();
  }

  bool tls() const { return server.origin().starts_with("wss"); }

  // The record of the n-th connection once the peer is done with it.
  ct::WebSocketSession ended(std::size_t index) {
    EXPECT_TRUE(
        server.wait_until([index](const auto& sessions) { return sessions.size() > index && sessions[index].ended; }));
    const auto sessions = server.sessions();
    return index < sessions.size() ? sessions[index] : ct::WebSocketSession{};
  }
  // Waits until the n-th connection has received `count` messages of the kind.
  bool received(std::size_t index, ct::ClientMessageKind kind, std::size_t count = 1) {
    return server.wait_until(
        [=](const auto& sessions) { return sessions.size() > index && sessions[index].of_kind(kind).size() >= count; });
  }

  std::shared_ptr<async::TestClock> clock = std::make_shared<async::TestClock>();
  ct::TestCertificateAuthority ca;
  ct::TestWebSocketServer server;
  std::shared_ptr<ct::NumberedIdentifiers> ids = std::make_shared<ct::NumberedIdentifiers>();
};

// A whole dictation session whose live side is the real client.
class LiveRoad {
 public:
  explicit LiveRoad(bool tls = false, InMemoryExecutor::Policy policy = nullptr)
      : peer(tls), client(peer.client()), opening(std::make_shared<adapters::ClientLiveOpening>(client)) {
    SessionHarness::Options options;
    options.opening = opening;
    options.clock = peer.clock;
    options.executor_policy = std::move(policy);
    h.emplace(std::move(options));
    // Fresh preferences with context on, so the start carries the text
    // around the caret.
    h->server->hold(preferences(), async::Duration::zero());
  }

  // Arms the session and waits until it holds those preferences.
  void arm() {
    h->arm();
    h->await_revision(7);
  }

  // Waits until `done` holds, letting the direct write's read-back run on the
  // test clock meanwhile: the clock moves only to the time a wait of the
  // read-back ends, once its timer is armed. Moved on at any other moment,
  // it would run the session's and the channel's deadlines out while a busy
  // machine holds the write back. False after the safety limit.
  bool settling_until(const std::function<bool()>& done) {
    const auto& clock = *h->clock;
    for (;;) {
      std::optional<InMemoryExecutor::ReadbackPause> armed;
      const bool came = eventually([&] {
        if (done()) return true;
        const auto pause = h->executor->readback_pause();
        if (!pause || pause->number == moved_for_) return false;
        if (pause->until > clock.now() && !clock.has_sleeper_until(pause->until)) return false;
        armed = pause;
        return true;
      });
      if (!came) return false;
      if (!armed) return true;
      moved_for_ = armed->number;
      (void)clock.advance_and_settle(armed->until.saturating_sub(clock.now()));
    }
  }

  // Lets the direct write's read-back settle on the test clock.
  void settle_write() {
    ASSERT_TRUE(eventually([&] { return h->executor->writes() >= 1; }));
    ASSERT_TRUE(settling_until([&] { return h->executor->last_trace().has_value(); }));
  }

  // The recovery text offered, if any.
  std::optional<std::string> recovery() const {
    std::optional<std::string> copied;
    (void)h->session->copy_recovery([&](const std::string& text) {
      copied = text;
      return true;
    });
    return copied;
  }

  LivePeer peer;
  client::live::DictationClient client;
  std::shared_ptr<adapters::ClientLiveOpening> opening;
  std::optional<SessionHarness> h;

 private:
  // The last wait of the read-back the clock was moved for.
  std::uint64_t moved_for_ = 0;
};

}  // namespace velunor::session::testing

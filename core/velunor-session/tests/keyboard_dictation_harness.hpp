#pragma once

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <optional>
#include <vector>

#include "support/test_keyboard_key.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/safety_limit.hpp"
#include "velunor/async/spawned.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/async/test_wall_clock.hpp"
#include "velunor/client/dictation_traces/trace_sending.hpp"
#include "velunor/client/live/default_websocket_connector.hpp"
#include "velunor/client/testing/dictation_peer.hpp"
#include "velunor/client/testing/fixed_proof_time.hpp"
#include "velunor/client/testing/loopback_dictation_client.hpp"
#include "velunor/client/testing/memory_websocket_channel.hpp"
#include "velunor/client/testing/numbered_identifiers.hpp"
#include "velunor/client/testing/test_certificate_authority.hpp"
#include "velunor/client/testing/test_websocket_server.hpp"
#include "velunor/client/tls/client_config.hpp"
#include "velunor/session/keyboard/dictation.hpp"
#include "velunor/session/testing/keyboard_ports.hpp"

// One keyboard dictation actor on a one-worker runtime, its live client
// signing with an in-memory keyboard key toward the scripted dictation peer
// on loopback, every wait of the actor and the client on one test clock.
namespace velunor::session::keyboard::dictation_harness {

namespace asio = boost::asio;
namespace ct = client::testing;
using async::Duration;
using ct::ClientMessageKind;
using ct::DictationScript;
using ct::WebSocketStep;
using Strings = std::vector<std::string>;

// A run of audio bytes, each a function of its place in the whole.
inline std::vector<std::uint8_t> audio(std::size_t count, std::size_t from = 0) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>((from + i) * 7 % 253);
  return bytes;
}

class KeyboardDictationHarness : public ::testing::Test {
 public:
  void SetUp() override {
    runtime_ = async::CoreRuntime::with_workers(1, "velunor-keyboard").value();
    auto configuration = ct::loopback_configuration(server.origin());
    configuration.platform = protocol::copy::CopyPlatform::ios;
    // The client's own limits lie beyond every deadline of the actor.
    configuration.handshake_deadline = Duration::from_seconds(60);
    configuration.send_deadline = Duration::from_seconds(60);
    configuration.heartbeat_interval = Duration::from_seconds(60);
    auto trust = client::tls::client_config_trusting_only(ca.certificate_pem());
    ASSERT_TRUE(trust);
    std::shared_ptr<const client::live::WebSocketConnector> connector = memory;
    if (!connector) {
      auto loopback = client::live::DefaultWebSocketConnector::create(runtime_->handle(), *trust, clock);
      ASSERT_TRUE(loopback) << loopback.error();
      connector = std::make_shared<client::live::DefaultWebSocketConnector>(std::move(*loopback));
    }
    auto live = client::live::DictationClient::keyboard(
        configuration, std::make_shared<ct::TestKeyboardKey>(), std::move(connector),
        client::live::DictationSeams{runtime_->handle(),
                                     std::make_shared<client::testing::FixedProofTime>(1'700'000'000), clock,
                                     std::make_shared<ct::NumberedIdentifiers>()});
    ASSERT_TRUE(live) << live.error();
    dictation.emplace(KeyboardDictation::make(KeyboardDictationSetup{
        .runtime = runtime_->handle(),
        .facts = reliability::ReliabilityClientFacts::of("1.2.3", "1", "production", 17).value(),
        .live = std::move(*live),
        .traces = traces,
        .clock = clock,
        .wall_clock = std::make_shared<async::TestWallClock>(1'700'000'000'000),
        .observer = observer,
        .footprint = footprint,
        .diagnostics = diagnostics,
        .limits = {},
    }));
  }

  void TearDown() override {
    if (dictation) {
      dictation->close();
      wait_closed();
    }
    runtime_->shutdown_and_join();
  }

  void wait_closed() { ASSERT_EQ(closing().wait_for(::velunor::async::test_safety_limit), std::future_status::ready); }

  // Ready once the actor has finished shutting down.
  std::future<void> closing() {
    auto waiting = [](KeyboardDictation handle) -> asio::awaitable<void> { co_await handle.closed(); };
    return ::velunor::async::spawned(runtime_->handle().executor(), waiting(*dictation));
  }

  // Lets the worker finish what it was doing: the handler that told the
  // observer its last event, and the first step of each task it spawned (a
  // timer's registration with the clock).
  // Each round waits for everything the worker had queued, so that a chain
  // of that many hand-overs (a write's completion, the task waiting for it,
  // its next sleep) has run.
  void drain(int rounds = 3) {
    auto nothing = []() -> asio::awaitable<void> { co_return; };
    for (int i = 0; i < rounds; ++i) {
      ::velunor::async::spawned(runtime_->handle().executor(), nothing()).get();
    }
  }

  // Holds the runtime's one worker until the returned promise is set or
  // dropped, so that everything the test does meanwhile is queued before any
  // of it runs.
  std::promise<void> hold_worker() {
    std::promise<void> release;
    std::promise<void> entered;
    auto in = entered.get_future();
    auto holding = [](std::shared_future<void> gate, std::promise<void> inside) -> asio::awaitable<void> {
      inside.set_value();
      gate.wait();
      co_return;
    };
    asio::co_spawn(runtime_->handle().executor(), holding(release.get_future().share(), std::move(entered)),
                   asio::detached);
    in.wait();
    return release;
  }

  void start(std::optional<std::uint64_t> revision = 7) {
    dictation->start(KeyboardOpening{"default", "default", revision});
  }

  // Waits for the n-th event and gives what came so far.
  Strings events(std::size_t count) {
    EXPECT_TRUE(observer->wait_for(count)) << ::testing::PrintToString(testing::shown(observer->events()));
    return testing::shown(observer->events());
  }

  bool received(ClientMessageKind kind, std::size_t count = 1, std::size_t index = 0) {
    return server.wait_until(
        [=](const auto& sessions) { return sessions.size() > index && sessions[index].of_kind(kind).size() >= count; });
  }

  // Counts without copying: an attempt near its byte cap has sent thousands.
  bool frames_read(std::size_t count, std::size_t index = 0) {
    return server.wait_until([=](const auto& sessions) {
      return sessions.size() > index &&
             static_cast<std::size_t>(std::ranges::count_if(
                 sessions[index].received, [](const auto& message) { return message.binary; })) >= count;
    });
  }

  ct::WebSocketSession session(std::size_t index = 0) {
    const auto sessions = server.sessions();
    return index < sessions.size() ? sessions[index] : ct::WebSocketSession{};
  }

  bool ended(std::size_t index = 0) {
    return server.wait_until([=](const auto& sessions) { return sessions.size() > index && sessions[index].ended; });
  }

  // Moves the clock past the linger of the n-th session, whose result was
  // written, and waits until the session has gone.
  void linger_out(std::size_t index) {
    do {
      drain(20);
      clock->advance(Duration::from_seconds(2));
    } while (!ended(index));
  }

  // The hello answered and the start accepted.
  static DictationScript accepting() {
    DictationScript script;
    script.answer_platform_hello().accept_start();
    return script;
  }

  ct::TestCertificateAuthority ca;
  ct::TestWebSocketServer server;
  std::shared_ptr<async::TestClock> clock = std::make_shared<async::TestClock>();
  std::shared_ptr<testing::RecordingKeyboardObserver> observer = std::make_shared<testing::RecordingKeyboardObserver>();
  std::shared_ptr<testing::ScriptedFootprint> footprint = std::make_shared<testing::ScriptedFootprint>();
  std::shared_ptr<testing::SwitchableDiagnostics> diagnostics = std::make_shared<testing::SwitchableDiagnostics>();
  std::optional<KeyboardDictation> dictation;
  // When set before SetUp, the client connects through its channels instead
  // of to the loopback server.
  std::shared_ptr<ct::MemoryWebSocketConnector> memory;
  // Where the attempts' traces go, when set before SetUp.
  std::shared_ptr<client::dictation_traces::DictationTraceSending> traces;

 private:
  std::shared_ptr<async::CoreRuntime> runtime_;
};

}  // namespace velunor::session::keyboard::dictation_harness

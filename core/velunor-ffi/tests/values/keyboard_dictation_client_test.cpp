// The keyboard extension's client: what its construction refuses and as
// which error, the notes it passes on, and its close, which stops its own
// runtime whether or not the extension still holds it.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "velunor/async/spawned.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/client/config/api_origin.hpp"
#include "velunor/client/config/client_configuration.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/http/http_transport.hpp"
#include "velunor/client/live/default_websocket_connector.hpp"
#include "velunor/client/live/keyboard_signer.hpp"
#include "velunor/client/testing/dictation_peer.hpp"
#include "velunor/client/testing/fixed_proof_time.hpp"
#include "velunor/client/testing/test_certificate_authority.hpp"
#include "velunor/client/testing/test_p256_key.hpp"
#include "velunor/client/testing/test_websocket_server.hpp"
#include "velunor/client/tls/client_config.hpp"
#include "velunor/ffi/keyboard/keyboard_dictation_client.hpp"
#include "velunor/ffi/ports/keyboard_key_bridge.hpp"
#include "velunor/protocol/copy/copy_platform.hpp"
#include "velunor/protocol/generated/versions.hpp"
#include "velunor/protocol/proof/target.hpp"
#include "velunor/session/keyboard/note.hpp"
#include "velunor/session/testing/keyboard_ports.hpp"

namespace velunor::ffi::keyboard {
namespace {

namespace asio = boost::asio;
using session::generated::KeyboardKeyFailure;
using session::keyboard::KeyboardFallback;
using session::keyboard::KeyboardNote;

struct NoKey final : generated::KeyboardKeySigner {
  std::expected<std::vector<std::uint8_t>, KeyboardKeyFailure> public_key() override {
    return std::unexpected(KeyboardKeyFailure::Unavailable);
  }
  std::expected<std::vector<std::uint8_t>, KeyboardKeyFailure> sign(const std::vector<std::uint8_t>&) override {
    return std::unexpected(KeyboardKeyFailure::Unavailable);
  }
};
struct NoFootprint final : generated::KeyboardFootprintSource {
  std::optional<std::uint32_t> current_mb() override { return std::nullopt; }
};
struct DiagnosticsOff final : generated::KeyboardDiagnosticsSource {
  bool enabled() override { return false; }
};
struct Unheard final : generated::KeyboardDictationObserver {
  void event(const session::generated::KeyboardDictationEvent&) override {}
};

// A real P-256 key.
struct P256Signer final : generated::KeyboardKeySigner {
  std::expected<std::vector<std::uint8_t>, KeyboardKeyFailure> public_key() override { return key.public_x963(); }
  std::expected<std::vector<std::uint8_t>, KeyboardKeyFailure> sign(const std::vector<std::uint8_t>& message) override {
    return key.sign(message);
  }
  client::testing::TestP256Key key;
};
struct DiagnosticsOn final : generated::KeyboardDiagnosticsSource {
  bool enabled() override { return true; }
};

// A network that never answers: each wait is on a clock no one moves, and
// ends only when the client's runtime goes. The first request sent is told.
struct SilentNetwork {
  struct Connector final : client::live::WebSocketConnector {
    explicit Connector(std::shared_ptr<async::TestClock> never) : never(std::move(never)) {}
    std::string debug() const override { return "SilentConnector"; }
    asio::awaitable<std::expected<std::shared_ptr<client::live::WebSocketChannel>, client::error::ClientError>> connect(
        const client::SignedRequest&, std::size_t) const override {
      co_await never->sleep(async::Duration::max());
      co_return std::unexpected(client::error::ClientError::cancelled());
    }
    std::shared_ptr<async::TestClock> never;
  };
  struct Transport final : client::http::HttpTransport {
    Transport(std::shared_ptr<async::TestClock> never, std::shared_ptr<std::promise<void>> sent)
        : never(std::move(never)), sent(std::move(sent)) {}
    asio::awaitable<client::http::SendResult> send(client::SignedRequest) const override {
      std::call_once(told, [&] { sent->set_value(); });
      co_await never->sleep(async::Duration::max());
      co_return std::unexpected(client::error::ClientError::cancelled());
    }
    std::shared_ptr<async::TestClock> never;
    std::shared_ptr<std::promise<void>> sent;
    mutable std::once_flag told;
  };

  KeyboardClientSeams seams(std::shared_ptr<async::TestClock> clock) const {
    return KeyboardClientSeams{
        .runtime = nullptr,
        .clock = std::move(clock),
        .connector = [never = never](
                         const async::RuntimeHandle&) -> KeyboardClientSeams::Built<client::live::WebSocketConnector> {
          return std::make_shared<const Connector>(never);
        },
        .transport = [never = never, sent = sent](
                         const async::RuntimeHandle&) -> KeyboardClientSeams::Built<client::http::HttpTransport> {
          return std::make_shared<const Transport>(never, sent);
        },
    };
  }

  std::shared_ptr<async::TestClock> never = std::make_shared<async::TestClock>();
  std::shared_ptr<std::promise<void>> sent = std::make_shared<std::promise<void>>();
};

constexpr std::string_view kOrigin = "https://api.velunor.test";

features::context::BuildFacts facts(std::string os_version, std::string short_version = "1.2.3") {
  return {std::move(short_version), "42", std::move(os_version)};
}

KeyboardDictationClient::Made built(std::string origin, features::context::BuildFacts build,
                                    KeyboardClientSeams seams = {}) {
  return KeyboardDictationClient::with_seams(std::move(origin), std::move(build), std::make_shared<NoKey>(),
                                             std::make_shared<NoFootprint>(), std::make_shared<DiagnosticsOff>(),
                                             std::make_shared<Unheard>(), std::move(seams));
}

bool is_configuration(const KeyboardDictationClient::Made& made) {
  return !made && std::holds_alternative<KeyboardStartError::Configuration>(made.error().value);
}

// Waits until the runtime has been shut down, then for its threads. A
// runtime still running after the safety limit fails the test instead of
// hanging it.
bool stopped_and_joined(const std::shared_ptr<async::CoreRuntime>& runtime) {
  asio::io_context context;
  auto done =
      async::spawned(context.get_executor(), [](async::watch::Receiver<bool> watching) -> asio::awaitable<void> {
        while (!watching.borrow_and_update()) {
          if (!co_await watching.changed()) co_return;
        }
      }(runtime->stopped()));
  context.run_for(std::chrono::seconds(20));
  if (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  done.get();
  return runtime->shutdown_and_join();
}

TEST(KeyboardDictationClient, OsMajorVersionIsASignedNumberBeforeTheFirstDot) {
  struct Row {
    std::string_view text;
    std::optional<std::int64_t> major;
  };
  const std::vector<Row> rows{
      {"17.4.1", 17},
      {"17", 17},
      {"+17.1", 17},
      {"-3.1", -3},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {".1", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-.2", std::nullopt},
      {"+-3", std::nullopt},
      {"a.1", std::nullopt},
      {"17a.1", std::nullopt},
      {" 17", std::nullopt},
      {"9223372036854775808", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(os_major_version(row.text), row.major);
  }
}

// Every refusal before the runtime is Configuration, the origin's included,
// and builds no runtime.
TEST(KeyboardDictationClient, RefusedFactsAreConfiguration) {
  struct Row {
    const char* name;
    std::string origin;
    features::context::BuildFacts build;
  };
  const std::vector<Row> rows{
      {"http origin", "http://api.velunor.test", facts("17.4")},
      {"origin with a path", "https://api.velunor.test/v1", facts("17.4")},
      {"not an origin", "velunor", facts("17.4")},
      {"agent version", std::string(kOrigin), facts("17.4", "not a version")},
      {"os version with a letter", std::string(kOrigin), facts("a.1")},
      {"os version past 64 bits", std::string(kOrigin), facts("9223372036854775808")},
      {"lone sign", std::string(kOrigin), facts("+")},
      {"build", std::string(kOrigin), {"1.2.3", "build", "17.4"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(is_configuration(built(row.origin, row.build)));
  }
}

// A step after the runtime that fails answers its own error and releases
// what was built before it: the connector, then the runtime, stopped with
// its thread joined.
TEST(KeyboardDictationClient, ALaterStepThatFailsReleasesWhatWasBuilt) {
  using client::error::ClientError;
  using client::error::TransportFailure;
  enum class Failing { runtime, connector, transport };
  struct Row {
    const char* name;
    Failing failing;
  };
  const std::vector<Row> rows{
      {"runtime", Failing::runtime},
      {"connector", Failing::connector},
      {"transport", Failing::transport},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::shared_ptr<async::CoreRuntime> runtime;
    std::weak_ptr<const client::live::WebSocketConnector> connector;
    KeyboardClientSeams seams;
    seams.clock = std::make_shared<async::TestClock>();
    seams.runtime = [&]() -> std::expected<std::shared_ptr<async::CoreRuntime>, std::error_code> {
      if (row.failing == Failing::runtime) {
        return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      runtime = async::CoreRuntime::with_workers(1, "velunor-keyboard").value();
      return runtime;
    };
    seams.connector =
        [&](const async::RuntimeHandle& handle) -> KeyboardClientSeams::Built<client::live::WebSocketConnector> {
      if (row.failing == Failing::connector) {
        return std::unexpected(ClientError::transport(TransportFailure::unavailable));
      }
      auto made = std::make_shared<const client::live::DefaultWebSocketConnector>(
          client::live::DefaultWebSocketConnector::platform(handle).value());
      connector = made;
      return made;
    };
    seams.transport = [&](const async::RuntimeHandle&) -> KeyboardClientSeams::Built<client::http::HttpTransport> {
      return std::unexpected(ClientError::transport(TransportFailure::timeout));
    };
    const auto made = built(std::string(kOrigin), facts("17.4"), std::move(seams));
    ASSERT_FALSE(made);
    const auto& error = made.error().value;
    switch (row.failing) {
      case Failing::runtime:
        EXPECT_TRUE(std::holds_alternative<KeyboardStartError::Runtime>(error));
        EXPECT_EQ(runtime, nullptr);
        continue;
      case Failing::connector:
        ASSERT_TRUE(std::holds_alternative<KeyboardStartError::Client>(error));
        EXPECT_EQ(std::get<KeyboardStartError::Client>(error).error,
                  ClientError::transport(TransportFailure::unavailable));
        break;
      case Failing::transport:
        ASSERT_TRUE(std::holds_alternative<KeyboardStartError::Client>(error));
        EXPECT_EQ(std::get<KeyboardStartError::Client>(error).error, ClientError::transport(TransportFailure::timeout));
        EXPECT_TRUE(connector.expired()) << "the connector built before the transport";
        break;
    }
    ASSERT_NE(runtime, nullptr);
    EXPECT_TRUE(runtime->is_stopping());
    EXPECT_TRUE(stopped_and_joined(runtime));
  }
}

TEST(KeyboardDictationClient, NotesConvertOnlyForTheExactFallbackNames) {
  using Note = generated::KeyboardTraceNote;
  EXPECT_EQ(converted_note(Note{Note::webView{412}}), (KeyboardNote{KeyboardNote::WebView{412}}));
  const std::vector<std::pair<std::string, KeyboardFallback>> names{
      {"fullAccessOff", KeyboardFallback::fullAccessOff},
      {"signedOut", KeyboardFallback::signedOut},
      {"noKey", KeyboardFallback::noKey},
      {"webViewFailed", KeyboardFallback::webViewFailed},
      {"captureFailedTwice", KeyboardFallback::captureFailedTwice},
      {"lowMemory", KeyboardFallback::lowMemory},
      {"remoteOff", KeyboardFallback::remoteOff},
  };
  for (const auto& [name, reason] : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(converted_note(Note{Note::fallback{name}}), (KeyboardNote{KeyboardNote::Fallback{reason}}));
  }
  for (const std::string name : {"LowMemory", "lowmemory", " lowMemory", "lowMemory ", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(converted_note(Note{Note::fallback{name}}), std::nullopt);
  }
}

// A dictation with no attempt ends at once when asked, so the runtime stops
// without the clock moving; a second close is harmless.
TEST(KeyboardDictationClient, CloseStopsTheRuntimeOnceTheDictationHasEnded) {
  auto clock = std::make_shared<async::TestClock>();
  auto client =
      built(std::string(kOrigin), facts("17.4.1"),
            KeyboardClientSeams{.runtime = nullptr, .clock = clock, .connector = nullptr, .transport = nullptr});
  ASSERT_TRUE(client);
  auto runtime = (*client)->runtime();
  EXPECT_EQ(runtime->thread_name(), "velunor-keyboar");
  (*client)->close();
  (*client)->close();
  EXPECT_TRUE(runtime->is_stopping());
  EXPECT_TRUE(stopped_and_joined(runtime));
  // Forwarding after the close reaches nothing and fails nothing.
  (*client)->stop(session::generated::KeyboardStopReason::tap);
}

// Lets the one worker run everything queued before, a few hand-overs deep.
void drain(const std::shared_ptr<async::CoreRuntime>& runtime) {
  for (int round = 0; round < 20; ++round) {
    auto nothing = []() -> asio::awaitable<void> { co_return; };
    auto done = async::spawned(runtime->handle().executor(), nothing());
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  }
}

// A dictation whose last trace upload never ends never says it has closed:
// the close holds the runtime for 5 s of the client's clock, then stops it
// anyway.
TEST(KeyboardDictationClient, CloseStopsTheRuntimeAfterFiveSecondsWithoutTheDictation) {
  auto clock = std::make_shared<async::TestClock>();
  SilentNetwork network;
  auto made = KeyboardDictationClient::with_seams(std::string(kOrigin), facts("17.4"), std::make_shared<P256Signer>(),
                                                  std::make_shared<NoFootprint>(), std::make_shared<DiagnosticsOn>(),
                                                  std::make_shared<Unheard>(), network.seams(clock));
  ASSERT_TRUE(made);
  auto client = std::move(*made);
  const auto runtime = client->runtime();
  // An attempt that is still opening when the extension closes: its trace
  // goes up as the dictation shuts down, and never comes back.
  client->start(session::generated::KeyboardOpening{"default", "default", 7});
  client->close();
  ASSERT_EQ(network.sent->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  drain(runtime);
  clock->advance(async::Duration::from_millis(4999));
  drain(runtime);
  EXPECT_FALSE(runtime->stopped().borrow());
  clock->advance(async::Duration::from_millis(1));
  EXPECT_TRUE(stopped_and_joined(runtime));
}

// The extension's calls reach the dictation in the order made, against the
// scripted peer over TLS on loopback: the start, the audio, the stop, and
// after the text the settle, whose insertion the peer hears as applied.
TEST(KeyboardDictationClient, ForwardsStartAudioStopAndSettleToTheDictationInOrder) {
  namespace ct = client::testing;
  struct Recording final : generated::KeyboardDictationObserver {
    void event(const session::generated::KeyboardDictationEvent& event) override { recorded.event(event); }
    session::testing::RecordingKeyboardObserver recorded;
  };
  const ct::TestCertificateAuthority ca;
  ct::TestWebSocketServer server(ca.issue_loopback());
  ct::DictationScript script;
  script.answer_platform_hello().accept_start().await_end_of_audio().plan_insert("Hello there").await_result();
  server.push(script.script());
  auto clock = std::make_shared<async::TestClock>();
  SilentNetwork network;
  auto seams = network.seams(clock);
  seams.connector =
      [&](const async::RuntimeHandle& handle) -> KeyboardClientSeams::Built<client::live::WebSocketConnector> {
    const auto trust = client::tls::client_config_trusting_only(ca.certificate_pem()).value();
    auto made = client::live::DefaultWebSocketConnector::create(handle, trust, clock);
    if (!made) return std::unexpected(made.error());
    return std::make_shared<const client::live::DefaultWebSocketConnector>(std::move(*made));
  };
  auto observer = std::make_shared<Recording>();
  // The server's own origin names its WebSocket scheme.
  const auto origin = "https://127.0.0.1:" + std::to_string(server.port());
  auto made = KeyboardDictationClient::with_seams(origin, facts("17.4.1"), std::make_shared<P256Signer>(),
                                                  std::make_shared<NoFootprint>(), std::make_shared<DiagnosticsOff>(),
                                                  observer, std::move(seams));
  ASSERT_TRUE(made);
  auto client = std::move(*made);
  const auto runtime = client->runtime();
  const auto shown = [&](std::size_t count) {
    EXPECT_TRUE(observer->recorded.wait_for(count));
    return session::testing::shown(observer->recorded.events());
  };

  client->start(session::generated::KeyboardOpening{"default", "default", 7});
  EXPECT_EQ(shown(1), (std::vector<std::string>{"started"}));
  std::vector<std::uint8_t> pcm(9600);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::uint8_t>(i * 7 % 253);
  client->push({pcm.begin(), pcm.begin() + 5000});
  client->push({pcm.begin() + 5000, pcm.end()});
  client->stop(session::generated::KeyboardStopReason::tap);
  EXPECT_EQ(shown(3), (std::vector<std::string>{"started", "writing", "text:Hello there"}));
  client->settle(session::generated::KeyboardInsertOutcome::inserted);
  ASSERT_TRUE(server.wait_until([](const auto& sessions) {
    return !sessions.empty() && !sessions[0].of_kind(ct::ClientMessageKind::ActionResult).empty();
  }));

  const auto seen = server.sessions().at(0);
  EXPECT_EQ(ct::integer_at(ct::json_of(seen.of_kind(ct::ClientMessageKind::SessionStart).at(0)),
                           {"payload", "preferenceRevision"}),
            7);
  EXPECT_EQ(ct::audio_of(seen), pcm);
  const auto end_of_audio = std::ranges::find_if(
      seen.received, [](const auto& message) { return ct::kind_of(message) == ct::ClientMessageKind::AudioEnd; });
  ASSERT_NE(end_of_audio, seen.received.end());
  EXPECT_TRUE(std::none_of(end_of_audio, seen.received.end(), [](const auto& message) { return message.binary; }))
      << "no audio after its end";
  EXPECT_EQ(ct::text_at(ct::json_of(seen.of_kind(ct::ClientMessageKind::ActionResult).at(0)),
                        {"payload", "result", "status"}),
            "applied");
  client->close();
  EXPECT_TRUE(stopped_and_joined(runtime));
}

// The client's keyboard signing over the shell's key, run as a task on a
// runtime like the client's.
struct KeyboardSigning {
  static client::config::ClientConfiguration configuration() {
    return client::config::ClientConfiguration::for_core(
               client::config::ApiOrigin::https(kOrigin).value(),
               protocol::generated::AgentVersion::make(protocol::runtime::NativeText::from_text("1.2.3")).value(),
               protocol::copy::CopyPlatform::ios)
        .value();
  }
  static protocol::proof::RequestTarget target() {
    const std::string_view segments[] = {"v1", "dictations", "connect"};
    return *protocol::proof::RequestTarget::from_parts(segments, {});
  }

  std::future<std::expected<client::SignedRequest, client::error::ClientError>> start(
      std::shared_ptr<generated::KeyboardKeySigner> shell) const {
    const client::live::KeyboardRequestSigner signer(configuration(),
                                                     std::make_shared<ports::KeyboardKeyBridge>(std::move(shell)),
                                                     std::make_shared<client::testing::FixedProofTime>(1'700'000'123));
    return asio::co_spawn(runtime->handle().executor(),
                          signer.sign_with("GET", target(), protocol::Secret(std::string())), asio::use_future);
  }
  std::expected<client::SignedRequest, client::error::ClientError> sign(
      std::shared_ptr<generated::KeyboardKeySigner> shell) const {
    return start(std::move(shell)).get();
  }

  std::shared_ptr<async::CoreRuntime> runtime = async::CoreRuntime::with_workers(1, "velunor-keyboard").value();
};

// Whatever the shell's key fails with, the signing fails as a local signing
// failure; a key that answers signs.
TEST(KeyboardDictationClient, AShellKeyThatFailsIsALocalSigningFailure) {
  struct Failing final : generated::KeyboardKeySigner {
    Failing(std::optional<KeyboardKeyFailure> on_key, std::optional<KeyboardKeyFailure> on_sign)
        : on_key(on_key), on_sign(on_sign) {}
    std::expected<std::vector<std::uint8_t>, KeyboardKeyFailure> public_key() override {
      if (on_key) return std::unexpected(*on_key);
      return key.public_x963();
    }
    std::expected<std::vector<std::uint8_t>, KeyboardKeyFailure> sign(
        const std::vector<std::uint8_t>& message) override {
      if (on_sign) return std::unexpected(*on_sign);
      return key.sign(message);
    }
    std::optional<KeyboardKeyFailure> on_key;
    std::optional<KeyboardKeyFailure> on_sign;
    client::testing::TestP256Key key;
  };
  struct Row {
    const char* name;
    std::optional<KeyboardKeyFailure> on_key;
    std::optional<KeyboardKeyFailure> on_sign;
  };
  const std::vector<Row> rows{
      {"public key unavailable", KeyboardKeyFailure::Unavailable, std::nullopt},
      {"public key locked", KeyboardKeyFailure::Locked, std::nullopt},
      {"signature failed", std::nullopt, KeyboardKeyFailure::Failed},
      {"signature locked", std::nullopt, KeyboardKeyFailure::Locked},
  };
  KeyboardSigning signing;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(signing.sign(std::make_shared<Failing>(row.on_key, row.on_sign)),
              std::unexpected(client::error::ClientError::local(client::error::LocalFailure::signing)));
  }
  const auto signed_request = signing.sign(std::make_shared<Failing>(std::nullopt, std::nullopt));
  ASSERT_TRUE(signed_request);
  EXPECT_TRUE(signed_request->headers.contains("x-velunor-keyboard-signature"));
  EXPECT_TRUE(signing.runtime->shutdown_and_join());
}

// The shell answers a signature only after the next heartbeat of a task on
// the same one worker has gone out: the signature waits in place, and the
// heartbeat goes out meanwhile.
TEST(KeyboardDictationClient, ASlowShellSignatureDoesNotStallTheWorkersHeartbeat) {
  struct AfterTheBeat final : generated::KeyboardKeySigner {
    std::expected<std::vector<std::uint8_t>, KeyboardKeyFailure> public_key() override { return key.public_x963(); }
    std::expected<std::vector<std::uint8_t>, KeyboardKeyFailure> sign(
        const std::vector<std::uint8_t>& message) override {
      entered.set_value();
      beaten.wait();
      return key.sign(message);
    }
    client::testing::TestP256Key key;
    std::promise<void> entered;
    std::shared_future<void> beaten;
  };
  KeyboardSigning signing;
  auto clock = std::make_shared<async::TestClock>();
  std::promise<void> beat;
  auto shell = std::make_shared<AfterTheBeat>();
  shell->beaten = beat.get_future().share();
  auto signature_asked = shell->entered.get_future();
  (void)signing.runtime->handle().spawn(
      [](std::shared_ptr<async::TestClock> on, std::promise<void> told) -> asio::awaitable<void> {
        co_await on->sleep(async::Duration::from_seconds(5));
        told.set_value();
      }(clock, std::move(beat)));
  clock->wait_for_sleepers(1);
  auto signed_request = signing.start(shell);
  signature_asked.wait();
  clock->advance(async::Duration::from_seconds(5));
  const auto answered = signed_request.get();
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_TRUE(signing.runtime->shutdown_and_join());
}

TEST(KeyboardDictationClient, ReleasingTheClientWithoutCloseStopsItsRuntime) {
  auto client = built(std::string(kOrigin), facts("17"));
  ASSERT_TRUE(client);
  auto runtime = (*client)->runtime();
  client->reset();
  EXPECT_TRUE(stopped_and_joined(runtime));
}

}  // namespace
}  // namespace velunor::ffi::keyboard

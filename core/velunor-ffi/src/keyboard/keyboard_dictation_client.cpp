// Building the keyboard extension's client: each part from the ones before
// it, the runtime in the middle; a failure releases what was built, the
// runtime last, and leaves no thread running.
#include "velunor/ffi/keyboard/keyboard_dictation_client.hpp"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <utility>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/timeout.hpp"
#include "velunor/async/wall_clock.hpp"
#include "velunor/client/config/api_origin.hpp"
#include "velunor/client/config/client_configuration.hpp"
#include "velunor/client/control/control_client.hpp"
#include "velunor/client/dictation_traces/trace_client.hpp"
#include "velunor/client/http/default_http_transport.hpp"
#include "velunor/client/live/default_websocket_connector.hpp"
#include "velunor/client/live/dictation_client.hpp"
#include "velunor/client/live/keyboard_signer.hpp"
#include "velunor/client/ports/identifier_source.hpp"
#include "velunor/client/ports/proof_freshness.hpp"
#include "velunor/ffi/ports/keyboard_key_bridge.hpp"
#include "velunor/protocol/generated/versions.hpp"
#include "velunor/session/keyboard/dictation.hpp"
#include "velunor/session/keyboard/note.hpp"
#include "velunor/session/reliability/client_facts.hpp"

namespace velunor::ffi::keyboard {

namespace {

using Made = KeyboardDictationClient::Made;
using session::keyboard::KeyboardFallback;
using session::keyboard::KeyboardNote;

// The dictation's wait for its actor before the runtime stops anyway.
constexpr auto kCloseWait = async::Duration::from_seconds(5);

std::unexpected<KeyboardStartError> failed(KeyboardStartError::Runtime) {
  return std::unexpected(KeyboardStartError{KeyboardStartError::Runtime{}});
}
std::unexpected<KeyboardStartError> failed(KeyboardStartError::Configuration) {
  return std::unexpected(KeyboardStartError{KeyboardStartError::Configuration{}});
}
std::unexpected<KeyboardStartError> failed(client::error::ClientError error) {
  return std::unexpected(KeyboardStartError{KeyboardStartError::Client{std::move(error)}});
}

// The live channel's connector: the seams' where they make one, the
// platform's otherwise.
KeyboardClientSeams::Built<client::live::WebSocketConnector> websocket_connector(const KeyboardClientSeams& seams,
                                                                                 const async::RuntimeHandle& handle) {
  if (seams.connector) return seams.connector(handle);
  auto platform = client::live::DefaultWebSocketConnector::platform(handle);
  if (!platform) return std::unexpected(platform.error());
  return std::make_shared<const client::live::DefaultWebSocketConnector>(std::move(*platform));
}

// The control client's HTTP transport: the seams' where they make one, the
// platform's bound to this runtime otherwise.
KeyboardClientSeams::Built<client::http::HttpTransport> http_transport(const KeyboardClientSeams& seams,
                                                                       const async::RuntimeHandle& handle) {
  if (seams.transport) return seams.transport(handle);
  auto platform = client::http::DefaultHttpTransport::platform();
  if (!platform) return std::unexpected(platform.error());
  return std::make_shared<const client::http::DefaultHttpTransport>(
      platform->on_runtime(client::http::RuntimeBinding::multi_thread(handle)));
}

class ObserverBridge final : public session::keyboard::KeyboardDictationObserver {
 public:
  explicit ObserverBridge(std::shared_ptr<generated::KeyboardDictationObserver> shell) : shell_(std::move(shell)) {}
  void event(session::keyboard::KeyboardDictationEvent event) override { shell_->event(event); }

 private:
  std::shared_ptr<generated::KeyboardDictationObserver> shell_;
};

class FootprintBridge final : public session::keyboard::KeyboardFootprint {
 public:
  explicit FootprintBridge(std::shared_ptr<generated::KeyboardFootprintSource> shell) : shell_(std::move(shell)) {}
  std::optional<std::uint32_t> current_mb() override { return shell_->current_mb(); }

 private:
  std::shared_ptr<generated::KeyboardFootprintSource> shell_;
};

class DiagnosticsBridge final : public session::keyboard::KeyboardDiagnosticsSource {
 public:
  explicit DiagnosticsBridge(std::shared_ptr<generated::KeyboardDiagnosticsSource> shell) : shell_(std::move(shell)) {}
  bool enabled() override { return shell_->enabled(); }

 private:
  std::shared_ptr<generated::KeyboardDiagnosticsSource> shell_;
};

// Stops a runtime unless the client that owns it was built.
struct StopUnlessBuilt {
  std::shared_ptr<async::CoreRuntime> runtime;
  bool built = false;
  ~StopUnlessBuilt() {
    if (!built && runtime) runtime->shutdown_and_join();
  }
};

}  // namespace

std::optional<std::int64_t> os_major_version(std::string_view os_version) {
  std::string_view major = os_version.substr(0, os_version.find('.'));
  // One sign at most; from_chars takes a "-" but not a "+".
  if (major.starts_with('+')) {
    major.remove_prefix(1);
    if (major.starts_with('-')) return std::nullopt;
  }
  const std::string_view digits = major.starts_with('-') ? major.substr(1) : major;
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(major.data(), major.data() + major.size(), value);
  if (error != std::errc{} || end != major.data() + major.size()) return std::nullopt;
  return value;
}

std::optional<KeyboardNote> converted_note(const generated::KeyboardTraceNote& note) {
  if (const auto* web_view = std::get_if<generated::KeyboardTraceNote::webView>(&note.value)) {
    return KeyboardNote{KeyboardNote::WebView{web_view->ready_ms}};
  }
  const auto& reason = std::get<generated::KeyboardTraceNote::fallback>(note.value).reason;
  for (auto each = 0; each <= static_cast<int>(KeyboardFallback::remoteOff); ++each) {
    const auto fallback = static_cast<KeyboardFallback>(each);
    if (reason == session::keyboard::name_of(fallback)) return KeyboardNote{KeyboardNote::Fallback{fallback}};
  }
  return std::nullopt;
}

// What the runtime's tasks share with the client. The dictation's handle is
// its inbox; releasing it after the close lets the actor's last references
// go.
struct KeyboardDictationClient::Parts {
  std::shared_ptr<const async::ClientClock> clock;
  mutable std::mutex mutex;
  std::optional<session::keyboard::KeyboardDictation> dictation;

  std::optional<session::keyboard::KeyboardDictation> current() const {
    const std::lock_guard lock(mutex);
    return dictation;
  }
  void release() {
    const std::lock_guard lock(mutex);
    dictation.reset();
  }
};

KeyboardDictationClient::KeyboardDictationClient(std::shared_ptr<async::CoreRuntime> runtime,
                                                 std::shared_ptr<Parts> parts)
    : runtime_(std::move(runtime)), parts_(std::move(parts)) {}

KeyboardDictationClient::~KeyboardDictationClient() {
  if (!closing_.load(std::memory_order_acquire)) runtime_->shutdown();
}

Made KeyboardDictationClient::make(std::string api_origin, features::context::BuildFacts build,
                                   std::shared_ptr<generated::KeyboardKeySigner> signer,
                                   std::shared_ptr<generated::KeyboardFootprintSource> footprint,
                                   std::shared_ptr<generated::KeyboardDiagnosticsSource> diagnostics,
                                   std::shared_ptr<generated::KeyboardDictationObserver> observer) {
  return with_seams(std::move(api_origin), std::move(build), std::move(signer), std::move(footprint),
                    std::move(diagnostics), std::move(observer), KeyboardClientSeams{});
}

Made KeyboardDictationClient::with_seams(std::string api_origin, features::context::BuildFacts build,
                                         std::shared_ptr<generated::KeyboardKeySigner> signer,
                                         std::shared_ptr<generated::KeyboardFootprintSource> footprint,
                                         std::shared_ptr<generated::KeyboardDiagnosticsSource> diagnostics,
                                         std::shared_ptr<generated::KeyboardDictationObserver> observer,
                                         KeyboardClientSeams seams) {
  // 1. The client's own refusal of the origin is not passed on.
  auto origin = client::config::ApiOrigin::https(api_origin);
  if (!origin) return failed(KeyboardStartError::Configuration{});
  // 2 to 4. The agent version, the OS major version and the client facts.
  auto agent_version =
      protocol::generated::AgentVersion::make(protocol::runtime::NativeText::from_text(build.short_version));
  if (!agent_version) return failed(KeyboardStartError::Configuration{});
  const auto os_major = os_major_version(build.os_version);
  if (!os_major) return failed(KeyboardStartError::Configuration{});
  auto facts =
      session::reliability::ReliabilityClientFacts::of(build.short_version, build.build, std::nullopt, *os_major);
  if (!facts) return failed(KeyboardStartError::Configuration{});
  // 5. The runtime; from here on a failure stops it and waits for its thread.
  auto made_runtime = seams.runtime ? seams.runtime() : async::CoreRuntime::with_workers(1, "velunor-keyboard");
  if (!made_runtime) return failed(KeyboardStartError::Runtime{});
  StopUnlessBuilt stop{*made_runtime};
  const std::shared_ptr<async::CoreRuntime>& runtime = stop.runtime;
  const async::RuntimeHandle& handle = runtime->handle();

  // 6. The core's client configuration.
  auto configuration =
      client::config::ClientConfiguration::for_core(*origin, *agent_version, protocol::copy::CopyPlatform::ios);
  if (!configuration) return failed(KeyboardStartError::Configuration{});

  // 7. The live client over the keyboard key.
  std::shared_ptr<const async::ClientClock> clock = seams.clock;
  if (!clock) clock = std::make_shared<async::SystemClientClock>();
  auto freshness = std::make_shared<client::ports::SystemProofFreshness>();
  auto signing = std::make_shared<ports::KeyboardKeyBridge>(std::move(signer));
  auto connector = websocket_connector(seams, handle);
  if (!connector) return failed(std::move(connector.error()));
  auto live = client::live::DictationClient::keyboard(
      *configuration, signing, std::move(*connector),
      client::live::DictationSeams{handle, freshness, clock,
                                   std::make_shared<const client::ports::SystemIdentifierSource>()});
  if (!live) return failed(live.error());

  // 8. The control client over the HTTP transport bound to this runtime.
  auto transport = http_transport(seams, handle);
  if (!transport) return failed(std::move(transport.error()));
  auto control = client::control::ControlClient::keyboard(*configuration, std::move(*transport), freshness, clock);
  if (!control) return failed(control.error());

  // 9. The trace client signs with the same keyboard key.
  auto traces = std::make_shared<client::dictation_traces::DictationTraceClient>(
      client::dictation_traces::DictationTraceClient::keyboard(
          std::make_shared<const client::control::ControlClient>(std::move(*control)),
          std::make_shared<const client::live::KeyboardRequestSigner>(*configuration, signing, freshness)));

  // 10. The dictation on this runtime.
  auto parts = std::make_shared<Parts>();
  parts->clock = clock;
  parts->dictation = session::keyboard::KeyboardDictation::make(session::keyboard::KeyboardDictationSetup{
      .runtime = handle,
      .facts = std::move(*facts),
      .live = std::move(*live),
      .traces = std::move(traces),
      .clock = clock,
      .wall_clock = std::make_shared<async::SystemWallClock>(),
      .observer = std::make_shared<ObserverBridge>(std::move(observer)),
      .footprint = std::make_shared<FootprintBridge>(std::move(footprint)),
      .diagnostics = std::make_shared<DiagnosticsBridge>(std::move(diagnostics)),
      .limits = configuration->limits,
  });
  stop.built = true;
  return std::shared_ptr<KeyboardDictationClient>(new KeyboardDictationClient(runtime, std::move(parts)));
}

void KeyboardDictationClient::start(session::generated::KeyboardOpening opening) {
  if (auto dictation = parts_->current()) dictation->start(std::move(opening));
}

void KeyboardDictationClient::push(std::vector<std::uint8_t> pcm) {
  if (auto dictation = parts_->current()) dictation->push(std::move(pcm));
}

void KeyboardDictationClient::stop(session::generated::KeyboardStopReason reason) {
  if (auto dictation = parts_->current()) dictation->stop(reason);
}

void KeyboardDictationClient::settle(session::generated::KeyboardInsertOutcome outcome) {
  if (auto dictation = parts_->current()) dictation->settle(outcome);
}

void KeyboardDictationClient::note(generated::KeyboardTraceNote step) {
  auto converted = converted_note(step);
  if (!converted) return;
  if (auto dictation = parts_->current()) dictation->note(std::move(*converted));
}

void KeyboardDictationClient::close() {
  auto dictation = parts_->current();
  if (dictation) dictation->close();
  if (closing_.exchange(true, std::memory_order_acq_rel)) return;
  auto closing = [](std::shared_ptr<Parts> parts,
                    std::optional<session::keyboard::KeyboardDictation> ending) -> boost::asio::awaitable<void> {
    if (ending) (void)co_await async::timeout(*parts->clock, kCloseWait, ending->closed());
    parts->release();
  };
  runtime_->shutdown_after(closing(parts_, std::move(dictation)));
}

}  // namespace velunor::ffi::keyboard

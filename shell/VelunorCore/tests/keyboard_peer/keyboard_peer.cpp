// Compiled against the core's headers and linked against the testing core
// library: it builds the core's client as the boundary's constructor does,
// only over the loopback peer.
#include "keyboard_peer/keyboard_peer.hpp"

#include <utility>
#include <vector>

#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/client/live/default_websocket_connector.hpp"
#include "velunor/client/testing/dictation_peer.hpp"
#include "velunor/client/testing/test_certificate_authority.hpp"
#include "velunor/client/testing/test_websocket_server.hpp"
#include "velunor/client/tls/client_config.hpp"
#include "velunor/ffi/generated/core_config_converters.hpp"
#include "velunor/ffi/generated/keyboard_ports_converters.hpp"
#include "velunor/ffi/keyboard/keyboard_dictation_client.hpp"

namespace VelunorCore::testing {

namespace ct = ::velunor::client::testing;
namespace ffi = ::velunor::ffi;

struct KeyboardPeer::State {
  ct::TestCertificateAuthority ca;
  ct::TestWebSocketServer server{ca.issue_loopback()};
  std::shared_ptr<::velunor::async::TestClock> clock = std::make_shared<::velunor::async::TestClock>();
  // The runtimes of the clients built over the peer.
  std::vector<std::shared_ptr<::velunor::async::CoreRuntime>> runtimes;
};

KeyboardPeer::KeyboardPeer(const std::string& planned) : state_(std::make_unique<State>()) {
  ct::DictationScript script;
  script.answer_platform_hello().accept_start().await_end_of_audio().plan_insert(planned).await_result();
  state_->server.push(script.script());
}

KeyboardPeer::~KeyboardPeer() {
  // No client's thread outlives the server and clock it was built over.
  for (const auto& runtime : state_->runtimes) (void)runtime->shutdown_and_join();
}

std::uint64_t KeyboardPeer::client(const std::string& build_version, const std::string& build,
                                   const std::string& os_version, std::uint64_t signer, std::uint64_t footprint,
                                   std::uint64_t diagnostics, std::uint64_t observer) {
  using Client = ffi::keyboard::KeyboardDictationClient;
  ffi::keyboard::KeyboardClientSeams seams;
  seams.clock = state_->clock;
  seams.connector = [ca = state_->ca.certificate_pem(),
                     clock = state_->clock](const ::velunor::async::RuntimeHandle& handle)
      -> ffi::keyboard::KeyboardClientSeams::Built<::velunor::client::live::WebSocketConnector> {
    const auto trust = ::velunor::client::tls::client_config_trusting_only(ca).value();
    auto made = ::velunor::client::live::DefaultWebSocketConnector::create(handle, trust, clock);
    if (!made) return std::unexpected(made.error());
    return std::make_shared<const ::velunor::client::live::DefaultWebSocketConnector>(std::move(*made));
  };
  // The server's own origin names its WebSocket scheme.
  auto made = Client::with_seams(
      "https://127.0.0.1:" + std::to_string(state_->server.port()), {build_version, build, os_version},
      ffi::Converter<std::shared_ptr<ffi::generated::KeyboardKeySigner>>::lift(signer),
      ffi::Converter<std::shared_ptr<ffi::generated::KeyboardFootprintSource>>::lift(footprint),
      ffi::Converter<std::shared_ptr<ffi::generated::KeyboardDiagnosticsSource>>::lift(diagnostics),
      ffi::Converter<std::shared_ptr<ffi::generated::KeyboardDictationObserver>>::lift(observer), std::move(seams));
  if (!made) return 0;
  state_->runtimes.push_back((*made)->runtime());
  return ffi::Converter<std::shared_ptr<Client>>::lower(*made);
}

std::optional<std::string> KeyboardPeer::resultStatus() {
  const bool held = state_->server.wait_until([](const auto& sessions) {
    return !sessions.empty() && !sessions[0].of_kind(ct::ClientMessageKind::ActionResult).empty();
  });
  if (!held) return std::nullopt;
  const auto session = state_->server.sessions().at(0);
  return ct::text_at(ct::json_of(session.of_kind(ct::ClientMessageKind::ActionResult).at(0)),
                     {"payload", "result", "status"});
}

std::vector<std::uint8_t> KeyboardPeer::audio() {
  const auto sessions = state_->server.sessions();
  if (sessions.empty()) return {};
  return ct::audio_of(sessions.at(0));
}

void KeyboardPeer::advanceMs(std::uint64_t milliseconds) {
  state_->clock->advance(::velunor::async::Duration::from_millis(milliseconds));
}

}  // namespace VelunorCore::testing

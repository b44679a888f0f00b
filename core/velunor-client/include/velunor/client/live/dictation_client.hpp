#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/duration.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/client/config/client_configuration.hpp"
#include "velunor/client/diagnostics/recent_diagnostics.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/identity/device_key_store.hpp"
#include "velunor/client/live/dictation_session.hpp"
#include "velunor/client/live/keyboard_signer.hpp"
#include "velunor/client/live/websocket_connector.hpp"
#include "velunor/client/ports/identifier_source.hpp"
#include "velunor/client/ports/proof_freshness.hpp"
#include "velunor/client/signer/identity_provider.hpp"
#include "velunor/client/signer/request_signer.hpp"
#include "velunor/protocol/generated/versions.hpp"

namespace velunor::client::live {

// Who signs the live upgrade: the device key (desktop) or the keyboard key.
struct LiveCredentials {
  struct Device {
    std::shared_ptr<const signer::RequestSigner> signer;
  };
  struct Keyboard {
    std::shared_ptr<const KeyboardRequestSigner> signer;
  };
  std::variant<Device, Keyboard> value;
};

// What a client is built over besides its configuration and credentials.
struct DictationSeams {
  async::RuntimeHandle runtime;
  std::shared_ptr<ports::ProofFreshness> freshness;
  std::shared_ptr<const async::ClientClock> clock;
  std::shared_ptr<const ports::IdentifierSource> identifiers;
};

namespace detail {
struct ClientInner;
}  // namespace detail

// Opens live dictation sessions, one at a time per client: signs the
// upgrade, connects with retries inside a budget, says hello, checks the
// server's answer and hands the open channel to a new session. Copies share
// one client (and its one session slot).
class DictationClient {
 public:
  // Device-key credentials. Local(configuration) when the configuration
  // fails validation.
  static std::expected<DictationClient, error::ClientError> make(config::ClientConfiguration configuration,
                                                                 std::shared_ptr<signer::IdentityProvider> identity,
                                                                 std::shared_ptr<identity::DeviceKeyStore> keys,
                                                                 std::shared_ptr<const WebSocketConnector> connector,
                                                                 DictationSeams seams);
  // Keyboard-key credentials.
  static std::expected<DictationClient, error::ClientError> keyboard(
      config::ClientConfiguration configuration, std::shared_ptr<KeyboardKeySigning> signing,
      std::shared_ptr<const WebSocketConnector> connector, DictationSeams seams);
  static DictationClient with_credentials(config::ClientConfiguration configuration, LiveCredentials credentials,
                                          std::size_t max_message_bytes,
                                          std::shared_ptr<const WebSocketConnector> connector,
                                          std::shared_ptr<const async::ClientClock> clock,
                                          std::shared_ptr<const ports::IdentifierSource> identifiers,
                                          async::RuntimeHandle runtime);

  // A copy whose sessions record failed sessions' trace ids in `sink`.
  DictationClient with_trace_sink(std::shared_ptr<diagnostics::RecentDiagnostics> sink) const;

  // A live session offering `capabilities`; an absent budget is the
  // configuration's upgrade retry budget. Waits while another session of
  // this client is live.
  boost::asio::awaitable<std::expected<DictationSession, error::ClientError>> open(
      protocol::generated::AgentCapabilities capabilities, std::optional<async::Duration> budget = std::nullopt) const;

  // DictationClient { origin: "https://api.velunor.test", .. }
  std::string debug() const;
  friend std::ostream& operator<<(std::ostream& out, const DictationClient& client) { return out << client.debug(); }

 private:
  DictationClient(std::shared_ptr<const detail::ClientInner> inner,
                  std::shared_ptr<diagnostics::RecentDiagnostics> trace_sink);

  std::shared_ptr<const detail::ClientInner> inner_;
  std::shared_ptr<diagnostics::RecentDiagnostics> trace_sink_;
};

}  // namespace velunor::client::live

#include "velunor/client/testing/fixed_proof_time.hpp"
#include "velunor/client/testing/loopback_dictation_client.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <optional>

#include "velunor/client/identity/sealed_device_key_store.hpp"
#include "velunor/client/live/default_websocket_connector.hpp"
#include "velunor/client/ports/proof_freshness.hpp"
#include "velunor/client/testing/in_memory_ports.hpp"
#include "velunor/client/testing/test_identity_provider.hpp"
#include "velunor/client/tls/client_config.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::client::testing {

namespace generated = protocol::generated;
using error::ClientError;
using error::LocalFailure;

config::ClientConfiguration loopback_configuration(const std::string& origin) {
  const auto port = static_cast<std::uint16_t>(std::stoi(origin.substr(origin.rfind(':') + 1)));
  // A TLS server's origin ("https://" or "wss://") names the same host and
  // port as the API origin the client is configured with.
  const bool tls = origin.starts_with("https://") || origin.starts_with("wss://");
  auto origin_of = tls ? config::ApiOrigin::https("https://" + origin.substr(origin.find("://") + 3))
                       : config::ApiOrigin::loopback(port);
  config::ClientConfiguration configuration{
      .origin = *origin_of,
      .agent_version = *generated::AgentVersion::make(protocol::runtime::NativeText::from_text("1.2.3")),
  };
  configuration.retry.jitter = [](async::Duration) { return async::Duration::zero(); };
  return configuration;
}

std::expected<live::DictationClient, ClientError> loopback_dictation_client(
    config::ClientConfiguration configuration, const std::string& ca_pem,
    std::shared_ptr<const async::ClientClock> clock, async::RuntimeHandle runtime,
    std::shared_ptr<const ports::IdentifierSource> identifiers, const ConnectorWrap& wrap) {
  auto log = std::make_shared<std::vector<std::string>>();
  auto store = std::make_shared<identity::SealedDeviceKeyStore>(std::make_shared<InMemorySecureStore>(log),
                                                                std::make_shared<InMemoryKeySigner>(log), runtime);
  const auto device =
      generated::DeviceId::make(protocol::runtime::NativeText::from_text("0b7e6d4c-3a21-4f5e-9d8c-7b6a5f4e3d2c"));
  if (!device) return std::unexpected(ClientError::local(LocalFailure::configuration));
  auto enrolling =
      [](std::shared_ptr<identity::SealedDeviceKeyStore> keys,
         generated::DeviceId id) -> boost::asio::awaitable<std::optional<std::expected<void, ClientError>>> {
    auto recording = keys->record_enrollment(std::move(id));
    co_return co_await std::move(recording);
  };
  auto enrolled = boost::asio::co_spawn(runtime.executor(), enrolling(store, *device), boost::asio::use_future).get();
  if (!*enrolled) return std::unexpected(enrolled->error());

  auto trust = tls::client_config_trusting_only(ca_pem);
  if (!trust) return std::unexpected(ClientError::local(LocalFailure::configuration));
  auto connector = live::DefaultWebSocketConnector::create(runtime, *trust, clock);
  if (!connector) return std::unexpected(connector.error());
  std::shared_ptr<const live::WebSocketConnector> connecting =
      std::make_shared<live::DefaultWebSocketConnector>(std::move(*connector));
  if (wrap) connecting = wrap(std::move(connecting), runtime);
  return live::DictationClient::make(
      std::move(configuration), std::make_shared<CountingIdentityProvider>(), std::move(store), std::move(connecting),
      live::DictationSeams{runtime, std::make_shared<::velunor::client::testing::FixedProofTime>(1'700'000'000),
                           std::move(clock), std::move(identifiers)});
}

}  // namespace velunor::client::testing

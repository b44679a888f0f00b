#include "velunor/client/live/default_websocket_connector.hpp"

#include "live/configuration_failure.hpp"
#include "live/websocket_open.hpp"
#include "velunor/async/abort_on_drop.hpp"
#include "velunor/async/race.hpp"
#include "velunor/client/live/upgrade.hpp"
#include "velunor/client/tls/owned_handshake.hpp"

namespace velunor::client::live {

namespace asio = boost::asio;
using error::ClientError;

struct DefaultWebSocketConnector::Parts {
  async::RuntimeHandle runtime;
  tls::ClientConfig tls;
  std::shared_ptr<const async::ClientClock> clock;
};

namespace {

// Marks the attempt's gate abandoned however the wait ends, so that a
// certificate verdict that comes later is refused.
class AbandonOnExit {
 public:
  explicit AbandonOnExit(std::shared_ptr<tls::HandshakeGate> gate) : gate_(std::move(gate)) {}
  AbandonOnExit(const AbandonOnExit&) = delete;
  AbandonOnExit& operator=(const AbandonOnExit&) = delete;
  ~AbandonOnExit() { gate_->abandon(); }

 private:
  std::shared_ptr<tls::HandshakeGate> gate_;
};

// The attempt's time-out: the gate is abandoned before the task is aborted,
// so that no certificate verdict passes in between.
asio::awaitable<void> time_out(std::shared_ptr<const async::ClientClock> clock, async::Duration after,
                               std::shared_ptr<tls::HandshakeGate> gate) {
  co_await clock->sleep(after);
  gate->abandon();
}

asio::awaitable<ChannelResult> connect_within(std::shared_ptr<const DefaultWebSocketConnector::Parts> parts,
                                              const SignedRequest& request, std::size_t max_message_bytes) {
  if (max_message_bytes == 0 || request.deadline.is_zero()) co_return std::unexpected(configuration_failure());
  auto upgrade = Upgrade::of(request);
  if (!upgrade) co_return std::unexpected(std::move(upgrade.error()));

  const auto& clock = parts->clock;
  const auto deadline = clock->now().saturating_add(request.deadline);
  OpenTask task{
      parts->runtime,   parts->tls, clock, std::move(*upgrade), request.proof_kind == SignedProofKind::keyboardProof,
      max_message_bytes};
  auto owned = tls::OwnedHandshake<ChannelResult>::spawn(
      parts->runtime, [clock, deadline] { return clock->now() >= deadline; },
      [task = std::move(task)](std::shared_ptr<tls::HandshakeGate> gate) { return open(task, std::move(gate)); });
  const AbandonOnExit abandon(owned.gate);
  // Aborts the task when the wait for it ends without its result.
  async::AbortOnDrop<std::shared_ptr<WebSocketChannel>, ClientError> task_guard(std::move(owned.task));

  // The task is polled first, so a finished task wins over a time-out that
  // passed in the same wake-up.
  auto racing = async::race(std::move(task_guard).join(), time_out(clock, request.deadline, owned.gate));
  auto raced = co_await std::move(racing);
  if (raced.index() == 1) co_return std::unexpected(ClientError::transport(error::TransportFailure::timeout));
  // A channel made after a refused late verdict is released unused.
  if (owned.gate->refused()) co_return std::unexpected(ClientError::transport(error::TransportFailure::timeout));
  co_return std::move(std::get<0>(raced));
}

}  // namespace

std::expected<DefaultWebSocketConnector, ClientError> DefaultWebSocketConnector::platform(
    async::RuntimeHandle runtime) {
  auto config = tls::platform_client_config();
  if (!config) return std::unexpected(configuration_failure());
  return create(std::move(runtime), std::move(*config));
}

std::expected<DefaultWebSocketConnector, ClientError> DefaultWebSocketConnector::create(
    async::RuntimeHandle runtime, tls::ClientConfig config, std::shared_ptr<const async::ClientClock> clock) {
  if (!config) return std::unexpected(configuration_failure());
  if (!clock) clock = std::make_shared<async::SystemClientClock>();
  return DefaultWebSocketConnector(
      std::make_shared<const Parts>(Parts{std::move(runtime), std::move(config), std::move(clock)}));
}

asio::awaitable<ChannelResult> DefaultWebSocketConnector::connect(const SignedRequest& request,
                                                                  std::size_t max_message_bytes) const {
  return connect_within(parts_, request, max_message_bytes);
}

}  // namespace velunor::client::live

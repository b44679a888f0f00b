#include "velunor/client/live/dictation_client.hpp"

#include <sstream>
#include <utility>

#include "live/connect_admission.hpp"
#include "velunor/async/race.hpp"
#include "velunor/async/semaphore.hpp"
#include "velunor/client/http/endpoint_target.hpp"
#include "velunor/client/live/hello.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::client::live {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using async::Duration;
using error::ClientError;
using error::LocalFailure;
using error::TransportFailure;
using protocol::endpoints::EndpointAuthorization;
using protocol::endpoints::EndpointDescriptor;
using protocol::endpoints::Operation;

namespace detail {

struct ClientInner {
  config::ClientConfiguration configuration;
  LiveCredentials credentials;
  std::shared_ptr<const WebSocketConnector> connector;
  std::shared_ptr<const async::ClientClock> clock;
  std::shared_ptr<const ports::IdentifierSource> identifiers;
  async::RuntimeHandle runtime;
  // The client's single session slot: a session holds the permit from its
  // open until its teardown.
  async::Semaphore gate{1};
  std::size_t max_message_bytes = 0;
};

std::expected<void, ClientError> connect_admitted(const EndpointDescriptor& descriptor, bool keyboard_credentials) {
  if (descriptor.authorization != EndpointAuthorization::PrincipalAndDevice) {
    return std::unexpected(ClientError::protocol_violation());
  }
  if (keyboard_credentials && !accepts_keyboard_proof(descriptor.keyboard_proof())) {
    return std::unexpected(ClientError::protocol_violation());
  }
  return {};
}

}  // namespace detail

namespace {

using detail::ClientInner;
using ChannelResult = std::expected<std::shared_ptr<WebSocketChannel>, ClientError>;
using SessionResult = std::expected<DictationSession, ClientError>;

// One signature of the upgrade request, fresh every attempt. The deadline
// the request carries is the connector's connect limit.
asio::awaitable<std::expected<SignedRequest, ClientError>> signed_upgrade(
    const ClientInner& inner, const EndpointDescriptor& descriptor, const protocol::proof::RequestTarget& target) {
  const Duration deadline = inner.configuration.keyboard_signing_deadline;
  if (const auto* device = std::get_if<LiveCredentials::Device>(&inner.credentials.value)) {
    auto signing = device->signer->sign(deadline, descriptor.method, target, protocol::Secret(), false,
                                        operations::RequestAuthorization::deviceProof);
    co_return co_await std::move(signing);
  }
  const auto& keyboard = std::get<LiveCredentials::Keyboard>(inner.credentials.value);
  auto signing = keyboard.signer->sign_within(descriptor.method, target, protocol::Secret(), deadline);
  co_return co_await std::move(signing);
}

// Signs and connects, retrying connect failures as the retry policy allows
// within the budget.
asio::awaitable<ChannelResult> admit(const ClientInner& inner, Duration budget) {
  const Duration start = inner.clock->now();
  const auto& descriptor = protocol::endpoints::descriptor(Operation::ConnectDictation);
  const bool keyboard = std::holds_alternative<LiveCredentials::Keyboard>(inner.credentials.value);
  if (auto admitted = detail::connect_admitted(descriptor, keyboard); !admitted) {
    co_return std::unexpected(std::move(admitted.error()));
  }
  auto target = http::endpoint_target::request_target(descriptor, {}, {});
  if (!target) co_return std::unexpected(std::move(target.error()));

  for (std::uint32_t attempt = 1;; ++attempt) {
    auto signing = signed_upgrade(inner, descriptor, *target);
    auto request = co_await std::move(signing);
    if (!request) co_return std::unexpected(std::move(request.error()));

    auto connecting = inner.connector->connect(*request, inner.max_message_bytes);
    auto channel = co_await std::move(connecting);
    if (channel) co_return channel;

    // A clock that went backwards counts as no time spent.
    const Duration elapsed = inner.clock->now().saturating_sub(start);
    auto verdict = inner.configuration.retry.decide_upgrade(channel.error(), attempt, elapsed, budget);
    const auto* retry = std::get_if<retry::RetryVerdict::Retry>(&verdict.value);
    if (retry == nullptr) {
      // The upgrade policy never asks for a refreshed token; were it to, the
      // open ends with the connect error like any other refusal.
      if (auto* fail = std::get_if<retry::RetryVerdict::Fail>(&verdict.value)) {
        co_return std::unexpected(std::move(fail->error));
      }
      co_return std::unexpected(std::move(channel.error()));
    }
    auto waiting = inner.clock->sleep(retry->delay);
    co_await std::move(waiting);
  }
}

// The hello out, then the first frame in.
asio::awaitable<std::expected<WebSocketFrame, ClientError>> exchange(std::shared_ptr<WebSocketChannel> channel,
                                                                     std::string hello) {
  auto sending = channel->send(WebSocketFrame::text(std::move(hello)));
  auto sent = co_await std::move(sending);
  if (!sent) co_return std::unexpected(std::move(sent.error()));
  auto receiving = channel->receive();
  co_return co_await std::move(receiving);
}

// The server's answer to the hello as text, within the handshake deadline.
asio::awaitable<std::expected<std::string, ClientError>> handshake(const ClientInner& inner,
                                                                   const std::shared_ptr<WebSocketChannel>& channel,
                                                                   std::string hello) {
  auto answering = exchange(channel, std::move(hello));
  auto deadline = inner.clock->sleep(inner.configuration.handshake_deadline);
  auto racing = async::race(std::move(answering), std::move(deadline));
  auto raced = co_await std::move(racing);
  if (raced.index() == 1) {
    channel->abort();
    co_return std::unexpected(ClientError::transport(TransportFailure::timeout));
  }
  auto& frame = std::get<0>(raced);
  if (!frame) co_return std::unexpected(std::move(frame.error()));
  if (!frame->is_text() || frame->bytes.size() > inner.max_message_bytes) {
    co_return std::unexpected(ClientError::protocol_violation());
  }
  co_return std::move(frame->bytes);
}

asio::awaitable<SessionResult> open_session(std::shared_ptr<const ClientInner> inner,
                                            std::shared_ptr<diagnostics::RecentDiagnostics> trace_sink,
                                            generated::AgentCapabilities capabilities, std::optional<Duration> budget) {
  const auto& configuration = inner->configuration;
  if (configuration.platform == protocol::copy::CopyPlatform::windows) {
    co_return std::unexpected(ClientError::local(LocalFailure::configuration));
  }
  const Duration open_budget = budget.value_or(configuration.upgrade_retry_budget);

  // Every failure below drops the permit with this frame, freeing the slot.
  auto acquiring = inner->gate.acquire();
  auto permit = co_await std::move(acquiring);

  auto admitting = admit(*inner, open_budget);
  auto channel = co_await std::move(admitting);
  if (!channel) co_return std::unexpected(std::move(channel.error()));
  // Until the session owns the channel, leaving this open (by failure or by
  // being dropped) aborts it.
  AbortOnDrop guard(std::move(*channel));

  auto hello = opening_hello(configuration, capabilities);
  if (!hello) co_return std::unexpected(ClientError::protocol_violation());

  auto answering = handshake(*inner, guard.channel(), std::move(*hello));
  auto text = co_await std::move(answering);
  if (!text) co_return std::unexpected(std::move(text.error()));

  auto answer = answered_hello(configuration.platform, *text);
  if (!answer) co_return std::unexpected(ClientError::protocol_violation());
  if (auto* rejected = std::get_if<generated::HelloRejected>(&*answer)) {
    // The polite close goes first; the guard's abort then finds the channel
    // already stopped.
    guard.channel()->close(1000);
    co_return std::unexpected(ClientError::Incompatible{std::move(*rejected)});
  }
  auto& accepted = std::get<generated::ServerHello>(*answer);
  if (accepted.protocol_version().value() != kLiveProtocolVersion ||
      !subset(accepted.accepted_capabilities(), capabilities)) {
    co_return std::unexpected(ClientError::protocol_violation());
  }

  SessionCompletion completion = [held = std::move(permit)]() mutable { auto released = std::move(held); };
  auto session =
      DictationSession::create(std::move(accepted), std::move(guard).disarm(), configuration, inner->clock,
                               inner->identifiers, inner->runtime, std::move(completion), std::move(trace_sink));
  session.begin();
  co_return session;
}

}  // namespace

DictationClient::DictationClient(std::shared_ptr<const detail::ClientInner> inner,
                                 std::shared_ptr<diagnostics::RecentDiagnostics> trace_sink)
    : inner_(std::move(inner)), trace_sink_(std::move(trace_sink)) {}

std::expected<DictationClient, ClientError> DictationClient::make(config::ClientConfiguration configuration,
                                                                  std::shared_ptr<signer::IdentityProvider> identity,
                                                                  std::shared_ptr<identity::DeviceKeyStore> keys,
                                                                  std::shared_ptr<const WebSocketConnector> connector,
                                                                  DictationSeams seams) {
  auto validated = config::ClientConfiguration::validated(std::move(configuration));
  if (!validated) return std::unexpected(ClientError::local(LocalFailure::configuration));
  auto signer = std::make_shared<const signer::RequestSigner>(*validated, std::move(identity), std::move(keys),
                                                              std::move(seams.freshness));
  const auto limit = static_cast<std::size_t>(validated->limits.max_message_bytes());
  return with_credentials(std::move(*validated), LiveCredentials{LiveCredentials::Device{std::move(signer)}}, limit,
                          std::move(connector), std::move(seams.clock), std::move(seams.identifiers),
                          std::move(seams.runtime));
}

std::expected<DictationClient, ClientError> DictationClient::keyboard(
    config::ClientConfiguration configuration, std::shared_ptr<KeyboardKeySigning> signing,
    std::shared_ptr<const WebSocketConnector> connector, DictationSeams seams) {
  auto validated = config::ClientConfiguration::validated(std::move(configuration));
  if (!validated) return std::unexpected(ClientError::local(LocalFailure::configuration));
  auto signer =
      std::make_shared<const KeyboardRequestSigner>(*validated, std::move(signing), std::move(seams.freshness));
  const auto limit = static_cast<std::size_t>(validated->limits.max_message_bytes());
  return with_credentials(std::move(*validated), LiveCredentials{LiveCredentials::Keyboard{std::move(signer)}}, limit,
                          std::move(connector), std::move(seams.clock), std::move(seams.identifiers),
                          std::move(seams.runtime));
}

DictationClient DictationClient::with_credentials(config::ClientConfiguration configuration,
                                                  LiveCredentials credentials, std::size_t max_message_bytes,
                                                  std::shared_ptr<const WebSocketConnector> connector,
                                                  std::shared_ptr<const async::ClientClock> clock,
                                                  std::shared_ptr<const ports::IdentifierSource> identifiers,
                                                  async::RuntimeHandle runtime) {
  auto inner = std::make_shared<const detail::ClientInner>(detail::ClientInner{
      .configuration = std::move(configuration),
      .credentials = std::move(credentials),
      .connector = std::move(connector),
      .clock = std::move(clock),
      .identifiers = std::move(identifiers),
      .runtime = std::move(runtime),
      .gate = async::Semaphore(1),
      .max_message_bytes = max_message_bytes,
  });
  return DictationClient(std::move(inner), nullptr);
}

DictationClient DictationClient::with_trace_sink(std::shared_ptr<diagnostics::RecentDiagnostics> sink) const {
  return DictationClient(inner_, std::move(sink));
}

asio::awaitable<std::expected<DictationSession, ClientError>> DictationClient::open(
    generated::AgentCapabilities capabilities, std::optional<Duration> budget) const {
  // The open keeps its own references, so the client may go away meanwhile.
  return open_session(inner_, trace_sink_, std::move(capabilities), budget);
}

std::string DictationClient::debug() const {
  std::ostringstream out;
  out << "DictationClient { origin: \"" << inner_->configuration.origin << "\", .. }";
  return out.str();
}

}  // namespace velunor::client::live

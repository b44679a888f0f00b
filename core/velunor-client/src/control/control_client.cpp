#include "velunor/client/control/control_client.hpp"

#include <utility>

#include "velunor/client/retry/retry_policy.hpp"
#include "velunor/protocol/proof/headers.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::client::control {

namespace asio = boost::asio;
using error::ClientError;
using retry::RetryVerdict;
using SignResult = std::expected<SignedRequest, ClientError>;
using operations::ControlOperation;
using operations::RequestAuthorization;

bool never(const ClientError&, std::uint32_t) noexcept { return false; }

ControlClient::ControlClient(config::ClientConfiguration configuration,
                             std::shared_ptr<signer::IdentityProvider> identity_provider,
                             std::shared_ptr<identity::DeviceKeyStore> key_store,
                             std::shared_ptr<const http::HttpTransport> transport,
                             std::shared_ptr<ports::ProofFreshness> freshness,
                             std::shared_ptr<const async::ClientClock> clock)
    : configuration_(std::move(configuration)),
      signer_(configuration_, std::move(identity_provider), key_store, freshness),
      key_store_(std::move(key_store)),
      transport_(std::move(transport)),
      clock_(std::move(clock)),
      offer_(std::make_shared<async::watch::Sender<SnippetsOffer>>(std::nullopt)),
      freshness_(std::move(freshness)) {}

std::expected<ControlClient, ClientError> ControlClient::make(
    config::ClientConfiguration configuration, std::shared_ptr<signer::IdentityProvider> identity_provider,
    std::shared_ptr<identity::DeviceKeyStore> key_store, std::shared_ptr<const http::HttpTransport> transport,
    std::shared_ptr<ports::ProofFreshness> freshness, std::shared_ptr<const async::ClientClock> clock) {
  auto valid = config::ClientConfiguration::validated(std::move(configuration));
  if (!valid) return std::unexpected(std::move(valid.error()));
  return ControlClient(std::move(*valid), std::move(identity_provider), std::move(key_store), std::move(transport),
                       std::move(freshness), std::move(clock));
}

std::expected<ControlClient, ClientError> ControlClient::keyboard(config::ClientConfiguration configuration,
                                                                  std::shared_ptr<const http::HttpTransport> transport,
                                                                  std::shared_ptr<ports::ProofFreshness> freshness,
                                                                  std::shared_ptr<const async::ClientClock> clock) {
  const auto nobody = std::make_shared<live::KeyboardOnly>();
  return make(std::move(configuration), nobody, nobody, std::move(transport), std::move(freshness), std::move(clock));
}

ControlClient ControlClient::with_trace_sink(std::shared_ptr<diagnostics::RecentDiagnostics> sink) const {
  ControlClient client(*this);
  client.trace_sink_ = std::move(sink);
  return client;
}

std::expected<RequestTarget, ClientError> ControlClient::target(
    ControlOperation operation, std::span<const RequestTarget::QueryPair> query,
    std::span<const http::endpoint_target::PathParameter> parameters) {
  return http::endpoint_target::request_target(endpoint(operation), query, parameters);
}

std::expected<RequestTarget, ClientError> ControlClient::target(
    ControlOperation operation, const OwnedQuery& query,
    std::span<const http::endpoint_target::PathParameter> parameters) {
  const auto pairs = borrowed(query);
  return target(operation, std::span<const RequestTarget::QueryPair>(pairs), parameters);
}

ClientError ControlClient::undecodable(ControlOperation operation) noexcept {
  // The server accepted a write whose answer cannot be read: what it did is
  // unknown.
  if (loses_answer_as_indeterminate(operation)) return ClientError::indeterminate(operation);
  return ClientError::protocol_violation();
}

asio::awaitable<SignResult> ControlClient::signed_attempt(const std::string& method, RequestAuthorization authorization,
                                                          const RequestTarget& target, std::string_view body,
                                                          bool refresh, const ControlSigning& signing) const {
  // Each awaited call is made into a named awaitable first: GCC 12 destroys
  // temporaries of a co_await expression twice.
  const std::optional<async::Duration> no_override;
  if (signing.mode() == ControlSigning::Mode::keyboardKey) {
    auto keyboard_signing = signing.keyboard_signer()->sign_with(method, target, protocol::Secret(body), no_override);
    co_return co_await std::move(keyboard_signing);
  }
  if (signing.mode() == ControlSigning::Mode::deviceWithKeyboardPossession) {
    auto device_signing =
        signer_.sign(no_override, method, target, protocol::Secret(body), refresh, RequestAuthorization::deviceProof);
    auto device = co_await std::move(device_signing);
    if (!device) co_return std::unexpected(std::move(device.error()));
    const live::KeyboardRequestSigner keyboard_signer(configuration_, signing.keyboard_key(), freshness_);
    auto keyboard_signing = keyboard_signer.sign_with(method, target, protocol::Secret(body), no_override);
    auto keyboard = co_await std::move(keyboard_signing);
    if (!keyboard) co_return std::unexpected(std::move(keyboard.error()));
    co_return device->with_added_headers(*keyboard);
  }
  if (authorization == RequestAuthorization::bearerOnly) {
    auto token_reading = signer_.token(refresh);
    auto token = co_await std::move(token_reading);
    if (!token) co_return std::unexpected(std::move(token.error()));
    SignedRequest request;
    request.method = method;
    request.path = target.path();
    request.query = target.query();
    request.body = protocol::Secret(body);
    request.origin = configuration_.origin.http_origin();
    request.live_origin = configuration_.origin.websocket_origin();
    request.deadline = configuration_.request_deadline;
    auto header = protocol::proof::headers::bearer_only(token->text.view());
    request.headers.insert_or_assign(std::move(header.name), std::move(header.value));
    co_return request;
  }
  auto signing_call = signer_.sign(no_override, method, target, protocol::Secret(body), refresh, authorization);
  co_return co_await std::move(signing_call);
}

asio::awaitable<ControlClient::PerformResult> ControlClient::perform(ControlOperation operation,
                                                                     const RequestTarget& target, std::string_view body,
                                                                     SettlePredicate settle, RequestGate gate) const {
  // Not a coroutine of its own: the call is perform_as's.
  return perform_as(operation, target, body, std::move(settle), std::move(gate), ControlSigning::as_declared());
}

asio::awaitable<ControlClient::PerformResult> ControlClient::perform_as(ControlOperation operation,
                                                                        const RequestTarget& target,
                                                                        std::string_view body, SettlePredicate settle,
                                                                        RequestGate gate,
                                                                        ControlSigning signing) const {
  const async::Duration start = clock_->now();
  std::uint32_t attempt = 1;
  bool refresh_next = false;
  bool refreshed = false;
  for (;;) {
    // Every attempt reads the descriptor afresh and signs anew.
    const auto& descriptor = endpoint(operation);
    const RequestAuthorization declared = authorization(operation);
    std::optional<ClientError> failure;
    auto signing_attempt = signed_attempt(descriptor.method, declared, target, body, refresh_next, signing);
    auto signed_request = co_await std::move(signing_attempt);
    if (!signed_request) {
      failure = std::move(signed_request.error());
    } else {
      refresh_next = false;
      if (gate) {
        auto gating = (*gate)();
        auto passed = co_await std::move(gating);
        if (!passed) failure = std::move(passed.error());
      }
      if (!failure) {
        std::shared_ptr<http::CorrelationCell> cell;
        if (trace_sink_) cell = std::make_shared<http::CorrelationCell>();
        auto sending = transport_->send_observed(std::move(*signed_request), cell);
        auto sent = co_await std::move(sending);
        auto answer = classified(operation, std::move(sent), cell.get(), trace_sink_.get());
        if (answer) co_return std::move(*answer);
        failure = std::move(answer.error());
      }
    }

    if (failure->is<ClientError::Cancelled>()) co_return std::unexpected(std::move(*failure));
    if (settle && settle(*failure, attempt)) co_return std::string();
    const async::Duration elapsed = clock_->now().saturating_sub(start);
    RetryVerdict verdict = configuration_.retry.decide(*failure, operation, attempt, refreshed, elapsed);
    if (const auto* wait = std::get_if<RetryVerdict::Retry>(&verdict.value)) {
      auto sleeping = clock_->sleep(wait->delay);
      co_await std::move(sleeping);
      ++attempt;
      continue;
    }
    if (std::holds_alternative<RetryVerdict::RefreshToken>(verdict.value)) {
      // The keyboard key's proof carries no token to refresh.
      if (signing.mode() == ControlSigning::Mode::keyboardKey) {
        co_return std::unexpected(std::move(*failure));
      }
      refresh_next = true;
      refreshed = true;
      continue;
    }
    co_return std::unexpected(std::move(std::get<RetryVerdict::Fail>(verdict.value).error));
  }
}

ControlClient::BootstrapResult ControlClient::offered(BootstrapResult result) const {
  if (result) {
    const bool available = std::visit([](const auto& answer) { return answer.snippets(); }, result->answer());
    offer_->send(available);
  }
  return result;
}

async::watch::Receiver<SnippetsOffer> ControlClient::snippets_offer() const { return offer_->subscribe(); }

std::ostream& operator<<(std::ostream& out, const ControlClient& client) {
  return out << "ControlClient { origin: " << client.configuration_.origin << ", .. }";
}

}  // namespace velunor::client::control

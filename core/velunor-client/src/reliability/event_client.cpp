#include "velunor/client/reliability/event_client.hpp"

#include <algorithm>

#include "velunor/client/control/control_client.hpp"
#include "velunor/client/request_body/validated.hpp"
#include "velunor/client/upload_queue/device_lookup.hpp"
#include "velunor/protocol/generated/reliability_capabilities.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::client::reliability {

namespace {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using error::ClientError;
using error::LocalFailure;
using operations::ControlOperation;

bool is_endpoint_unavailable(const ClientError& error) {
  const auto* local = error.as<ClientError::Local>();
  return local != nullptr && local->failure == LocalFailure::endpointUnavailable;
}

// The highest generation a capabilities answer lists, none for an empty
// list; the list's elements are the generations from 1 in their order.
template <class Capabilities>
std::expected<std::optional<std::uint64_t>, ClientError> highest(const std::string& body) {
  auto decoded = protocol::runtime::schema::decode_canonical<Capabilities>(body);
  if (!decoded) return std::unexpected(ClientError::protocol_violation());
  std::optional<std::uint64_t> best;
  for (const auto& element : decoded->diagnostic_versions()) {
    std::uint64_t generation = 1;
    if constexpr (requires { element.value(); }) generation = static_cast<std::uint64_t>(element.value()) + 1;
    best = std::max(best.value_or(0), generation);
  }
  return best;
}

}  // namespace

ReliabilityEventClient::ReliabilityEventClient(std::shared_ptr<const control::ControlClient> control,
                                               std::optional<credentials::DeviceCredentials> credentials)
    : control_(std::move(control)), credentials_(std::move(credentials)) {}

asio::awaitable<ClientError> ReliabilityEventClient::observed(ClientError error) const {
  return upload_queue::observed(credentials_, std::move(error));
}

asio::awaitable<SubmitResult> ReliabilityEventClient::submit(std::vector<generated::ReliabilityEvent> events) {
  return send(std::move(events), nullptr);
}

asio::awaitable<SubmitResult> ReliabilityEventClient::submit_authorized(std::vector<generated::ReliabilityEvent> events,
                                                                        SendAuthorization authorization) {
  return send(std::move(events), std::move(authorization));
}

asio::awaitable<DiagnosticVersionResult> ReliabilityEventClient::diagnostic_version() { return negotiate(nullptr); }

asio::awaitable<DiagnosticVersionResult> ReliabilityEventClient::diagnostic_version_authorized(
    SendAuthorization authorization) {
  return negotiate(std::move(authorization));
}

asio::awaitable<SubmitResult> ReliabilityEventClient::send(std::vector<generated::ReliabilityEvent> events,
                                                           SendAuthorization authorization) const {
  const std::size_t count = events.size();
  auto request = generated::SubmitReliabilityEventsRequest::make(std::move(events));
  if (!request) co_return std::unexpected(ClientError::local(LocalFailure::invalidInput));
  auto body = request_body::validated(*request);
  std::optional<ClientError> failure;
  if (!body) failure = body.error();
  const auto target = control::ControlClient::target(ControlOperation::submitReliabilityEvents);
  if (!failure && !target) failure = target.error();
  if (!failure) {
    auto performing = control_->perform(ControlOperation::submitReliabilityEvents, *target, *body, control::never,
                                        std::move(authorization));
    auto answer = co_await std::move(performing);
    if (answer) {
      auto response = protocol::runtime::schema::decode_canonical<generated::SubmitReliabilityEventsResponse>(*answer);
      if (response && response->outcomes().size() == count) co_return response->outcomes();
      failure = ClientError::protocol_violation();
    } else {
      failure = std::move(answer.error());
    }
  }
  auto observing = observed(std::move(*failure));
  auto returned = co_await std::move(observing);
  co_return std::unexpected(std::move(returned));
}

asio::awaitable<DiagnosticVersionResult> ReliabilityEventClient::negotiate(SendAuthorization authorization) const {
  struct Step {
    ControlOperation operation;
    std::expected<std::optional<std::uint64_t>, ClientError> (*read)(const std::string&);
  };
  static constexpr Step kSteps[] = {
      {ControlOperation::getReliabilityDiagnosticCapabilitiesV3,
       &highest<generated::ReliabilityDiagnosticCapabilitiesV3>},
      {ControlOperation::getReliabilityDiagnosticCapabilitiesV2,
       &highest<generated::ReliabilityDiagnosticCapabilitiesV2>},
      {ControlOperation::getReliabilityDiagnosticCapabilities, &highest<generated::ReliabilityDiagnosticCapabilities>},
  };
  for (const Step& step : kSteps) {
    const auto target = control::ControlClient::target(step.operation);
    if (!target) co_return std::unexpected(target.error());
    auto performing = control_->perform(step.operation, *target, {}, control::never, authorization);
    auto answer = co_await std::move(performing);
    if (answer) co_return step.read(*answer);
    // Only a server without the newer operation is asked the older one.
    if (!is_endpoint_unavailable(answer.error())) {
      auto observing = observed(std::move(answer.error()));
      auto returned = co_await std::move(observing);
      co_return std::unexpected(std::move(returned));
    }
  }
  co_return std::unexpected(ClientError::local(LocalFailure::endpointUnavailable));
}

asio::awaitable<StoredDeviceResult> ReliabilityEventClient::stored_device() {
  return upload_queue::stored_device(credentials_);
}

std::ostream& operator<<(std::ostream& out, const ReliabilityEventClient& client) {
  out << "ReliabilityEventClient { control: " << *client.control_ << ", credentials: ";
  if (client.credentials_) return out << "Some(" << *client.credentials_ << ") }";
  return out << "None }";
}

}  // namespace velunor::client::reliability

#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velunor/client/error/client_error.hpp"
#include "velunor/protocol/generated/reliability_submission.hpp"

namespace velunor::client::reliability {

// Asked right before each request goes out: success lets it go, Cancelled
// stops it unsent. The same type as the control client's request gate.
using SendAuthorization =
    std::shared_ptr<const std::function<boost::asio::awaitable<std::expected<void, error::ClientError>>()>>;

using ReliabilityOutcomes = std::vector<protocol::generated::ReliabilityEventOutcome>;
using SubmitResult = std::expected<ReliabilityOutcomes, error::ClientError>;
// The highest attempt-diagnostic generation the server accepts, 1 to 3, or
// none when it offers none.
using DiagnosticVersionResult = std::expected<std::optional<std::uint64_t>, error::ClientError>;
// The identifier of the device enrolled on this machine, or none.
using StoredDeviceResult = std::expected<std::optional<std::string>, error::ClientError>;

// The reliability queue's way to the server.
class ReliabilityEventSending {
 public:
  virtual ~ReliabilityEventSending() = default;

  virtual boost::asio::awaitable<SubmitResult> submit(std::vector<protocol::generated::ReliabilityEvent> events) = 0;
  virtual boost::asio::awaitable<SubmitResult> submit_authorized(
      std::vector<protocol::generated::ReliabilityEvent> events, SendAuthorization authorization) = 0;
  virtual boost::asio::awaitable<DiagnosticVersionResult> diagnostic_version() = 0;
  virtual boost::asio::awaitable<DiagnosticVersionResult> diagnostic_version_authorized(
      SendAuthorization authorization) = 0;
  virtual boost::asio::awaitable<StoredDeviceResult> stored_device() = 0;
};

}  // namespace velunor::client::reliability

#pragma once

#include <memory>
#include <ostream>

#include "velunor/client/credentials/device_credentials.hpp"
#include "velunor/client/reliability/event_sending.hpp"

namespace velunor::client::control {
class ControlClient;
}

namespace velunor::client::reliability {

// The reliability queue's way to the server through the control client:
// uploads batches, finds out which attempt-diagnostic generation the server
// accepts and reads which device is enrolled. Keeps no state between calls.
// A refusal that says this device is gone tears its credentials down before
// the error is returned.
class ReliabilityEventClient final : public ReliabilityEventSending {
 public:
  // None for credentials when the core runs without them.
  ReliabilityEventClient(std::shared_ptr<const control::ControlClient> control,
                         std::optional<credentials::DeviceCredentials> credentials);

  boost::asio::awaitable<SubmitResult> submit(std::vector<protocol::generated::ReliabilityEvent> events) override;
  boost::asio::awaitable<SubmitResult> submit_authorized(std::vector<protocol::generated::ReliabilityEvent> events,
                                                         SendAuthorization authorization) override;
  boost::asio::awaitable<DiagnosticVersionResult> diagnostic_version() override;
  boost::asio::awaitable<DiagnosticVersionResult> diagnostic_version_authorized(
      SendAuthorization authorization) override;
  boost::asio::awaitable<StoredDeviceResult> stored_device() override;

  // ReliabilityEventClient { control: .., credentials: Some(DeviceCredentials { .. }) }
  friend std::ostream& operator<<(std::ostream& out, const ReliabilityEventClient& client);

 private:
  boost::asio::awaitable<SubmitResult> send(std::vector<protocol::generated::ReliabilityEvent> events,
                                            SendAuthorization authorization) const;
  boost::asio::awaitable<DiagnosticVersionResult> negotiate(SendAuthorization authorization) const;
  // Runs the credentials' reaction to a refusal that says the device is gone
  // and waits for it; returns the error unchanged.
  boost::asio::awaitable<error::ClientError> observed(error::ClientError error) const;

  std::shared_ptr<const control::ControlClient> control_;
  std::optional<credentials::DeviceCredentials> credentials_;
};

}  // namespace velunor::client::reliability

#pragma once

#include <memory>
#include <ostream>

#include "velunor/client/reliability/event_sending.hpp"

namespace velunor::client::control {
class ControlClient;
}
namespace velunor::client::identity {
class DeviceRecordReading;
}

namespace velunor::client::reliability {

// The reliability queue's way to the server through the control client:
// uploads batches, finds out which attempt-diagnostic generation the server
// accepts and reads which device is enrolled. Keeps no state between calls.
class ReliabilityEventClient final : public ReliabilityEventSending {
 public:
  // `devices` reads the enrolled device; none when the core runs without one.
  ReliabilityEventClient(std::shared_ptr<const control::ControlClient> control,
                         std::shared_ptr<identity::DeviceRecordReading> devices);

  boost::asio::awaitable<SubmitResult> submit(std::vector<protocol::generated::ReliabilityEvent> events) override;
  boost::asio::awaitable<SubmitResult> submit_authorized(std::vector<protocol::generated::ReliabilityEvent> events,
                                                         SendAuthorization authorization) override;
  boost::asio::awaitable<DiagnosticVersionResult> diagnostic_version() override;
  boost::asio::awaitable<DiagnosticVersionResult> diagnostic_version_authorized(
      SendAuthorization authorization) override;
  boost::asio::awaitable<StoredDeviceResult> stored_device() override;

  // ReliabilityEventClient { control: .., devices: Some(..) }
  friend std::ostream& operator<<(std::ostream& out, const ReliabilityEventClient& client);

 private:
  boost::asio::awaitable<SubmitResult> send(std::vector<protocol::generated::ReliabilityEvent> events,
                                            SendAuthorization authorization) const;
  boost::asio::awaitable<DiagnosticVersionResult> negotiate(SendAuthorization authorization) const;

  std::shared_ptr<const control::ControlClient> control_;
  std::shared_ptr<identity::DeviceRecordReading> devices_;
};

}  // namespace velunor::client::reliability

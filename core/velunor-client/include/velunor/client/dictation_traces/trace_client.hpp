#pragma once

#include <memory>
#include <optional>
#include <ostream>

#include "velunor/client/dictation_traces/trace_sending.hpp"
#include "velunor/client/credentials/device_credentials.hpp"

namespace velunor::client::control {
class ControlClient;
}
namespace velunor::client::live {
class KeyboardRequestSigner;
}

namespace velunor::client::dictation_traces {

// The dictation-trace queue's way to the server through the control client.
// The desktop client signs with the device and reads which device is
// enrolled; a refusal that says this device is gone tears its credentials
// down before the error is returned. The keyboard variant signs with the
// keyboard key only and knows no device. Keeps no state between calls.
class DictationTraceClient final : public DictationTraceSending {
 public:
  // None for credentials when the core runs without them.
  DictationTraceClient(std::shared_ptr<const control::ControlClient> control,
                       std::optional<credentials::DeviceCredentials> credentials);
  // The keyboard extension's variant: no device credentials, every upload
  // signed by `signer`.
  static DictationTraceClient keyboard(std::shared_ptr<const control::ControlClient> control,
                                       std::shared_ptr<const live::KeyboardRequestSigner> signer);

  boost::asio::awaitable<TraceSubmitResult> submit(std::vector<protocol::generated::DictationTrace> traces) override;
  boost::asio::awaitable<TraceSubmitResult> submit_authorized(std::vector<protocol::generated::DictationTrace> traces,
                                                              SendAuthorization authorization) override;
  boost::asio::awaitable<StoredDeviceResult> stored_device() override;

  // DictationTraceClient { control: .., credentials: .., keyboard: .. }
  friend std::ostream& operator<<(std::ostream& out, const DictationTraceClient& client);

 private:
  boost::asio::awaitable<TraceSubmitResult> send(std::vector<protocol::generated::DictationTrace> traces,
                                                 SendAuthorization authorization) const;

  std::shared_ptr<const control::ControlClient> control_;
  std::optional<credentials::DeviceCredentials> credentials_;
  std::shared_ptr<const live::KeyboardRequestSigner> keyboard_;
};

}  // namespace velunor::client::dictation_traces

#pragma once

#include <boost/asio/awaitable.hpp>

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/client/enrollment/device_enrollment.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/setup/ports.hpp"
#include "velunor/ffi/core/client_parts.hpp"
#include "velunor/ffi/generated/setup_ports.hpp"

namespace velunor::ffi::screens::setup {

// The setup flow's only road to enrolling this Mac: whether it is an
// enrolled device of the signed-in account, and adding it once the user
// agreed. It keeps nothing between calls and takes no lock: overlapping
// calls are not serialised, each neighbour guards its own state. The shell's
// description of this Mac is asked on the blocking pool, because the shell
// answers it synchronously on its main thread.
class EnrollmentGate final : public features::setup::DeviceGate {
 public:
  EnrollmentGate(async::RuntimeHandle runtime, client::enrollment::DeviceEnrollment enrollment,
                 std::optional<std::string> os_version, std::shared_ptr<generated::ThisDeviceFacts> this_device);

  // Over the core's client parts, with the OS version of the build facts.
  static std::shared_ptr<EnrollmentGate> over(const core::ClientParts& parts,
                                              const std::optional<features::context::BuildFacts>& build,
                                              std::shared_ptr<generated::ThisDeviceFacts> this_device);

  boost::asio::awaitable<features::setup::DeviceCheckAnswer> check(bool refresh) const override;
  boost::asio::awaitable<features::setup::DeviceApprovalAnswer> approve(
      bool ensure, std::optional<features::generated::ThisDevice> device) const override;

  friend std::ostream& operator<<(std::ostream& out, const EnrollmentGate& gate);

 private:
  async::RuntimeHandle runtime_;
  client::enrollment::DeviceEnrollment enrollment_;
  std::optional<std::string> os_version_;
  std::shared_ptr<generated::ThisDeviceFacts> this_device_;
};

}  // namespace velunor::ffi::screens::setup

#include "velunor/ffi/screens/setup/gate.hpp"

#include <ostream>
#include <utility>

#include "velunor/client/identity/device_name.hpp"
#include "velunor/ffi/handles/account.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::ffi::screens::setup {

namespace {

namespace asio = boost::asio;
using client::enrollment::DeviceEnrollment;
using client::error::ClientError;
using features::setup::DeviceAddition;
using features::setup::DeviceApproval;
using features::setup::DeviceApprovalAnswer;
using features::setup::DeviceCheckAnswer;
using protocol::runtime::NativeText;
using Facts = std::shared_ptr<generated::ThisDeviceFacts>;

// The device name from the preferred name or, without one, from the shell's
// host name; a shell call that did not run or threw is Cancelled.
asio::awaitable<std::expected<protocol::generated::DeviceName, ClientError>> device_name(
    async::RuntimeHandle runtime, Facts facts, std::optional<std::string> preferred) {
  std::optional<std::string> name = std::move(preferred);
  if (!name) {
    auto asking = runtime.spawn_blocking([facts] { return facts->host_name(); }).join();
    auto host = co_await std::move(asking);
    if (!host) co_return std::unexpected(ClientError::cancelled());
    name = std::move(*host);
  }
  co_return client::identity::device_name(NativeText::from_text(name.value_or(std::string())));
}

asio::awaitable<DeviceCheckAnswer> checked(async::RuntimeHandle runtime, DeviceEnrollment enrollment, Facts facts,
                                           bool refresh) {
  auto checking = enrollment.checking(refresh);
  auto listed = co_await std::move(checking);
  if (!listed) co_return std::unexpected(std::move(listed.error()));
  if (*listed) co_return DeviceAddition{DeviceAddition::Enrolled{}};
  auto naming = device_name(runtime, facts, std::nullopt);
  auto name = co_await std::move(naming);
  if (!name) co_return std::unexpected(std::move(name.error()));
  auto describing = runtime.spawn_blocking([facts, text = name->text()] { return facts->describe(text); }).join();
  auto described = co_await std::move(describing);
  if (!described) co_return std::unexpected(ClientError::cancelled());
  co_return DeviceAddition{DeviceAddition::NeedsApproval{std::move(*described)}};
}

asio::awaitable<DeviceApprovalAnswer> approved(async::RuntimeHandle runtime, DeviceEnrollment enrollment, Facts facts,
                                               std::optional<std::string> os_version, bool ensure,
                                               std::optional<std::string> preferred) {
  auto naming = device_name(runtime, std::move(facts), std::move(preferred));
  auto name = co_await std::move(naming);
  if (!name) co_return std::unexpected(std::move(name.error()));
  std::optional<NativeText> os;
  if (os_version) os = NativeText::from_text(*os_version);
  auto approving = enrollment.approve_and_refresh(name->value(), std::move(os), ensure);
  auto approval = co_await std::move(approving);
  if (!approval) co_return std::unexpected(std::move(approval.error()));
  co_return DeviceApproval{std::move(approval->bootstrap), approval->device.device_id().value().units};
}

}  // namespace

EnrollmentGate::EnrollmentGate(async::RuntimeHandle runtime, DeviceEnrollment enrollment,
                               std::optional<std::string> os_version, Facts this_device)
    : runtime_(std::move(runtime)),
      enrollment_(std::move(enrollment)),
      os_version_(std::move(os_version)),
      this_device_(std::move(this_device)) {}

std::shared_ptr<EnrollmentGate> EnrollmentGate::over(const core::ClientParts& parts,
                                                     const std::optional<features::context::BuildFacts>& build,
                                                     Facts this_device) {
  std::optional<std::string> os_version;
  if (build) os_version = build->os_version;
  return std::make_shared<EnrollmentGate>(parts.runtime, handles::enrollment_of(parts), std::move(os_version),
                                          std::move(this_device));
}

// Each call works on copies of the gate's parts, so a call outlives a gate
// dropped meanwhile.
asio::awaitable<DeviceCheckAnswer> EnrollmentGate::check(bool refresh) const {
  return checked(runtime_, enrollment_, this_device_, refresh);
}

asio::awaitable<DeviceApprovalAnswer> EnrollmentGate::approve(
    bool ensure, std::optional<features::generated::ThisDevice> device) const {
  std::optional<std::string> preferred;
  if (device) preferred = std::move(device->name);
  return approved(runtime_, enrollment_, this_device_, os_version_, ensure, std::move(preferred));
}

std::ostream& operator<<(std::ostream& out, const EnrollmentGate&) { return out << "EnrollmentGate"; }

}  // namespace velunor::ffi::screens::setup

#include <utility>

#include "velunor/client/control/control_client.hpp"
#include "velunor/client/request_body/validated.hpp"
#include "velunor/protocol/account/selected.hpp"
#include "velunor/protocol/generated/enrollment.hpp"
#include "velunor/protocol/runtime/schema.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::client::control {

namespace asio = boost::asio;
namespace generated = protocol::generated;
namespace schema = protocol::runtime::schema;
using error::ClientError;
using error::LocalFailure;
using DeviceResult = std::expected<generated::PlatformDevice, ClientError>;
using operations::ControlOperation;
using request_body::validated;

namespace {

ClientError invalid_input() { return ClientError::local(LocalFailure::invalidInput); }

// An answer that names a revoked device, or another device than the one the
// key already carries, is not this enrolment's.
bool contradicts(const std::optional<generated::DeviceId>& recorded, const generated::DeviceId& answered,
                 generated::DeviceStatus status) {
  if (status.value() == generated::DeviceStatus::revoked) return true;
  return recorded && !(*recorded == answered);
}

generated::Platform wire_platform(protocol::copy::CopyPlatform platform) {
  switch (platform) {
    case protocol::copy::CopyPlatform::macos:
      return generated::Platform::macos;
    case protocol::copy::CopyPlatform::windows:
      return generated::Platform::windows;
    case protocol::copy::CopyPlatform::ios:
      return generated::Platform::ios;
  }
  return generated::Platform::macos;
}

}  // namespace

asio::awaitable<DeviceResult> ControlClient::enroll_device(
    protocol::runtime::NativeText name, std::optional<protocol::runtime::NativeText> os_version) const {
  if (configuration_.platform == protocol::copy::CopyPlatform::windows) {
    co_return std::unexpected(ClientError::local(LocalFailure::configuration));
  }
  auto reading = signer_.device_identity();
  auto identity = co_await std::move(reading);
  if (!identity) co_return std::unexpected(std::move(identity.error()));
  auto device_name = generated::DeviceName::make(std::move(name));
  if (!device_name) co_return std::unexpected(invalid_input());
  if (configuration_.platform == protocol::copy::CopyPlatform::ios) {
    auto selecting =
        enroll_selected(std::move(*device_name), std::move(os_version), identity->device_id, identity->public_key);
    co_return co_await std::move(selecting);
  }

  auto request = generated::EnrollDeviceRequest::make(identity->public_key, std::move(*device_name),
                                                      configuration_.agent_version, std::move(os_version));
  if (!request) co_return std::unexpected(invalid_input());
  auto body = validated(*request);
  if (!body) co_return std::unexpected(std::move(body.error()));
  auto enroll_target = target(ControlOperation::enrollDevice);
  if (!enroll_target) co_return std::unexpected(std::move(enroll_target.error()));
  auto performing = perform(ControlOperation::enrollDevice, *enroll_target, *body);
  auto answer = co_await std::move(performing);
  if (!answer) co_return std::unexpected(std::move(answer.error()));

  auto device = schema::decode_canonical<generated::Device>(*answer);
  if (!device) co_return std::unexpected(ClientError::protocol_violation());
  if (contradicts(identity->device_id, device->device_id(), device->status())) {
    co_return std::unexpected(ClientError::protocol_violation());
  }
  auto recording = key_store_->record_enrollment(device->device_id());
  auto recorded = co_await std::move(recording);
  if (!recorded) co_return std::unexpected(signer::mapped(recorded.error(), LocalFailure::signing));
  auto converted = protocol::account::selected(*device);
  if (!converted) co_return std::unexpected(ClientError::protocol_violation());
  co_return std::move(*converted);
}

asio::awaitable<DeviceResult> ControlClient::enroll_selected(generated::DeviceName name,
                                                             std::optional<protocol::runtime::NativeText> os_version,
                                                             std::optional<generated::DeviceId> recorded,
                                                             generated::DevicePublicKey public_key) const {
  const auto platform = wire_platform(configuration_.platform);
  auto registration = generated::PlatformEnrollDeviceRequestRegistration::make(
      std::move(public_key), std::move(name), platform, configuration_.agent_version, std::move(os_version), {});
  if (!registration) co_return std::unexpected(invalid_input());
  auto request = generated::PlatformEnrollDeviceRequest::make(std::move(*registration), {});
  if (!request) co_return std::unexpected(invalid_input());
  auto body = validated(*request);
  if (!body) co_return std::unexpected(std::move(body.error()));
  const auto query = selected_query(false);
  auto enroll_target = target(ControlOperation::enrollDevice, query);
  if (!enroll_target) co_return std::unexpected(std::move(enroll_target.error()));
  auto performing = perform(ControlOperation::enrollDevice, *enroll_target, *body);
  auto answer = co_await std::move(performing);
  if (!answer) co_return std::unexpected(std::move(answer.error()));

  auto enrolled = schema::decode_canonical<generated::PlatformEnrollDeviceResponse>(*answer);
  if (!enrolled) co_return std::unexpected(ClientError::protocol_violation());
  const auto& device = enrolled->device();
  if (!(device.platform() == platform) || contradicts(recorded, device.device_id(), device.status())) {
    co_return std::unexpected(ClientError::protocol_violation());
  }
  auto recording = key_store_->record_enrollment(device.device_id());
  auto stored = co_await std::move(recording);
  if (!stored) co_return std::unexpected(signer::mapped(stored.error(), LocalFailure::signing));
  co_return device;
}

asio::awaitable<std::expected<void, ClientError>> ControlClient::revoke_device(generated::DeviceId device_id,
                                                                               RequestGate gate) const {
  auto reading = signer_.device_identity();
  auto identity = co_await std::move(reading);
  if (!identity) co_return std::unexpected(std::move(identity.error()));
  const std::string id = device_id.text();
  const http::endpoint_target::PathParameter parameters[] = {{"deviceId", id}};
  auto revoke_target = target(ControlOperation::revokeDevice, std::span<const RequestTarget::QueryPair>(), parameters);
  if (!revoke_target) co_return std::unexpected(std::move(revoke_target.error()));
  // An earlier attempt may have revoked this very device before its answer
  // was lost: the retry's proof is then refused as revoked, which is done.
  const bool revoking_self = identity->device_id && *identity->device_id == device_id;
  SettlePredicate settle = [revoking_self](const ClientError& failure, std::uint32_t attempt) {
    if (!revoking_self || attempt < 2) return false;
    const auto* api = failure.as<ClientError::Api>();
    if (api == nullptr) return false;
    const auto* proof = std::get_if<generated::DeviceProofRejected>(&api->body.value());
    return proof != nullptr && proof->reason().value() == generated::DeviceProofRejectedReason::deviceRevoked;
  };
  auto performing = perform(ControlOperation::revokeDevice, *revoke_target, {}, std::move(settle), std::move(gate));
  auto answer = co_await std::move(performing);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return std::expected<void, ClientError>();
}

}  // namespace velunor::client::control

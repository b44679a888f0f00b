#include "velunor/client/error/device_invalid.hpp"

namespace velunor::client::error {

namespace generated = protocol::generated;

bool is_device_invalid(const ClientError& error) noexcept {
  const auto* api = error.as<ClientError::Api>();
  if (api == nullptr) return false;
  if (const auto* proof = std::get_if<generated::DeviceProofRejected>(&api->body.value())) {
    switch (proof->reason().value()) {
      case generated::DeviceProofRejectedReason::unknownDevice:
      case generated::DeviceProofRejectedReason::principalMismatch:
      case generated::DeviceProofRejectedReason::deviceRevoked:
        return true;
      default:
        return false;
    }
  }
  if (const auto* forbidden = std::get_if<generated::Forbidden>(&api->body.value())) {
    return forbidden->reason().value() == generated::ForbiddenReason::accountDeletionPending;
  }
  return false;
}

}  // namespace velunor::client::error

#pragma once

#include "velunor/client/error/client_error.hpp"

namespace velunor::client::error {

// Whether the server's refusal says this device is no longer valid: a device
// proof rejected as unknownDevice, principalMismatch or deviceRevoked, or a
// refusal because the account's deletion is pending.
bool is_device_invalid(const ClientError& error) noexcept;

}  // namespace velunor::client::error

#pragma once

// The legacy contract's device and account overview turned into their
// platform forms, which the rest of the core works with.

#include <expected>

#include "velunor/protocol/generated/account_overview.hpp"
#include "velunor/protocol/generated/devices.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

namespace velunor::protocol::account {

// The same device with the platform "macos", built through
// PlatformDevice::make. It cannot fail for a decoded device, whose checks
// are the same; a failure is passed on all the same.
std::expected<generated::PlatformDevice, runtime::DecodeError> selected(const generated::Device& device);

// The same current device id, the same rows in order (each device
// converted) and the same account actions, built through the platform
// constructors; the first row that fails ends the conversion with its error.
std::expected<generated::PlatformAccountOverview, runtime::DecodeError> selected(
    const generated::AccountOverview& overview);

}  // namespace velunor::protocol::account

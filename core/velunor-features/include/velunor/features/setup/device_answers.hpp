#pragma once

#include <expected>
#include <variant>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/snapshots/bootstrap_snapshot.hpp"
#include "velunor/features/generated/setup_screen.hpp"

namespace velunor::features::setup {

// The device gate's answer to a check: this device is enrolled with the
// account, or it needs the user's approval to be added.
struct DeviceAddition {
  struct Enrolled {
    friend bool operator==(const Enrolled&, const Enrolled&) = default;
  };
  struct NeedsApproval {
    generated::ThisDevice device;
    friend bool operator==(const NeedsApproval&, const NeedsApproval&) = default;
  };
  std::variant<Enrolled, NeedsApproval> value;
  friend bool operator==(const DeviceAddition&, const DeviceAddition&) = default;
};
using DeviceCheckAnswer = std::expected<DeviceAddition, client::error::ClientError>;
// The gate's answer to an approval: the account's bootstrap.
using DeviceApproval = std::expected<client::snapshots::BootstrapSnapshot, client::error::ClientError>;

}  // namespace velunor::features::setup

#pragma once

#include <expected>
#include <optional>
#include <string>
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
// What an approval gave: the account's bootstrap read right after the
// enrolment (none when that read failed without undoing it) and the
// enrolled device's id.
struct DeviceApproval {
  std::optional<client::snapshots::BootstrapSnapshot> snapshot;
  std::u16string device_id;
  friend bool operator==(const DeviceApproval&, const DeviceApproval&) = default;
};
using DeviceApprovalAnswer = std::expected<DeviceApproval, client::error::ClientError>;

}  // namespace velunor::features::setup

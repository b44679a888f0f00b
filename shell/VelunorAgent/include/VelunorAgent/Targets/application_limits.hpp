#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "VelunorCore/generated/protocol_values.hpp"

namespace VelunorAgent {

using VelunorCore::TargetRole;

// The role a limit applies to: one role, or any.
struct LimitRole {
  struct any {
    friend bool operator==(const any&, const any&) = default;
  };
  std::variant<TargetRole, any> value;
  friend bool operator==(const LimitRole&, const LimitRole&) = default;
};

enum class LimitedOperation : std::uint8_t { insertText, replaceSelection };
enum class LimitReason : std::uint8_t { unreliableInRecord, bestEffortReplacement, unproven, ownerDecision };

std::string_view rawValue(LimitedOperation operation) noexcept;
std::optional<LimitedOperation> limitedOperation(std::string_view raw) noexcept;
std::string_view rawValue(LimitReason reason) noexcept;
std::optional<LimitReason> limitReason(std::string_view raw) noexcept;

// One operation withdrawn in one application.
struct ApplicationLimit {
  std::string bundleId;
  LimitRole role;
  LimitedOperation operation = LimitedOperation::insertText;
  LimitReason reason = LimitReason::unproven;
  // The records behind the row; no decision reads it.
  std::string citation;
  friend bool operator==(const ApplicationLimit&, const ApplicationLimit&) = default;
};

// Operations withdrawn in named applications.
struct ApplicationLimits {
  std::vector<ApplicationLimit> rows;

  // The rows the shell is built with.
  static const ApplicationLimits& builtIn();
  // The operations of every row of the application whose role is any or
  // the given one.
  std::set<LimitedOperation> withdrawn(std::string_view bundleId, TargetRole role) const;
  friend bool operator==(const ApplicationLimits&, const ApplicationLimits&) = default;
};

}  // namespace VelunorAgent

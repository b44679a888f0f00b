#pragma once

#include <array>

#include "VelunorCore/generated/execution.hpp"
#include "VelunorCore/generated/protocol_values.hpp"

namespace VelunorAgent {

// What a hold asks for: the core's own value.
using VelunorCore::HoldIntent;

inline constexpr std::array<HoldIntent, 2> allHoldIntents{HoldIntent::dictate, HoldIntent::replaceSelection};

// The operation the core is asked to carry out for a hold.
constexpr VelunorCore::RequestedOperation operation(HoldIntent intent) noexcept {
  return intent == HoldIntent::replaceSelection ? VelunorCore::RequestedOperation::replaceSelection
                                                : VelunorCore::RequestedOperation::insert;
}

}  // namespace VelunorAgent

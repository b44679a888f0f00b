#pragma once

#include <cstdint>
#include <memory>

#include "VelunorCore/core_call.hpp"

namespace VelunorPorts::testing {

// A new handle of the shell's port for one call of the core's own entry of
// its interface, which consumes it: the call crosses the core's proxy and
// comes back through the shell's table, as the core's screens call it.
template <typename Port>
std::uint64_t portHandle(const std::shared_ptr<Port>& port) {
  return VelunorCore::BoundaryConverter<std::shared_ptr<Port>>::lower(port);
}

}  // namespace VelunorPorts::testing

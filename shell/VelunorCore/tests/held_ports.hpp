#pragma once

// How many references the core holds to the shell's objects of one
// interface: the size of that interface's handle table.

#include <cstddef>
#include <memory>

#include "VelunorCore/boundary_converter.hpp"

namespace VelunorCore::testing {

template <typename Port>
std::size_t held() {
  return BoundaryConverter<std::shared_ptr<Port>>::handleMap().size();
}

}  // namespace VelunorCore::testing

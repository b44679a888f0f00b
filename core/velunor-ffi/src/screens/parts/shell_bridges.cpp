#include "velunor/ffi/screens/parts/shell_bridges.hpp"

#include <array>

namespace velunor::ffi::screens {

void NavigatorBridge::open(features::ports::ShellDestination destination) {
  using features::ports::ShellDestination;
  if (destination == ShellDestination::reauthenticate || destination == ShellDestination::enrollment) {
    constexpr std::array ends{SessionEndKind::reliability};
    ends_->end(ends);
  }
  shell_->navigate(destination);
}

}  // namespace velunor::ffi::screens

#include "VelunorPlatform/Simulated/scripted_autostart.hpp"

namespace VelunorPlatform::Simulated {

std::expected<void, int> ScriptedAutostart::add() {
  if (addFailure_) return std::unexpected(*addFailure_);
  present_ = true;
  return {};
}

std::expected<void, int> ScriptedAutostart::remove() {
  if (removeFailure_) return std::unexpected(*removeFailure_);
  present_ = false;
  return {};
}

}  // namespace VelunorPlatform::Simulated

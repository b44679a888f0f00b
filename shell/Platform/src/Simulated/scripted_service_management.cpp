#include "VelunorPlatform/Simulated/scripted_service_management.hpp"

namespace VelunorPlatform::Simulated {

std::expected<void, std::int64_t> ScriptedServiceManagement::registerMainApp() {
  if (registerFailure_) return std::unexpected(*registerFailure_);
  status_ = registered_;
  return {};
}

std::expected<void, std::int64_t> ScriptedServiceManagement::unregisterMainApp() {
  if (unregisterFailure_) return std::unexpected(*unregisterFailure_);
  status_ = AppServiceStatus::notRegistered;
  return {};
}

}  // namespace VelunorPlatform::Simulated

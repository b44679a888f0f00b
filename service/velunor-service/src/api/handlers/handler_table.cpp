#include <array>

#include "velunor/service/api/handlers.hpp"

namespace velunor::service::api::handlers {

Handler handler_for(Operation operation) noexcept {
  switch (operation) {
    case Operation::EnrollDevice: return &enroll_device;
    case Operation::ListDevices: return &list_devices;
    case Operation::RevokeDevice: return &revoke_device;
    case Operation::GetBootstrap: return &get_bootstrap;
    default: return nullptr;
  }
}

}  // namespace velunor::service::api::handlers

#include "VelunorCore/callback_slot.hpp"

#include <cstdio>

namespace VelunorCore {

namespace detail {

void handleCounterExhausted() noexcept {
  stopProcess("BoundaryHandleMap: the handle counter is exhausted (no handle is issued twice)");
}

void reportSlotFailure(CoreCallStatus* status) noexcept {
  std::string description;
  try {
    throw;
  } catch (const std::exception& error) {
    description = error.what();
  } catch (...) {
    description = "an unknown failure in a callback";
  }
  status->code = 2;
  status->error_buf = lowerString(description);
}

void staleCloneHandle(std::string_view interface, std::uint64_t handle) noexcept {
  char text[32];
  std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(handle));
  stopProcess(std::string(interface) + ": handle " + text + " is missing from its handle map (slot 1, clone)");
}

}  // namespace detail

}  // namespace VelunorCore

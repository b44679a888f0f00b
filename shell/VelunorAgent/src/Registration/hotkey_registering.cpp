#include "VelunorAgent/Registration/hotkey_registering.hpp"

namespace VelunorAgent {

std::vector<HotkeyRegistration> HotkeyRegistering::registrations() const {
  const auto current = status();
  if (const auto key = current.key()) return {HotkeyRegistration{*key, current}};
  return {};
}

}  // namespace VelunorAgent

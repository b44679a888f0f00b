#include "VelunorAgent/Registration/registration_status.hpp"

namespace VelunorAgent {

std::optional<HoldToTalkKey> RegistrationStatus::key() const noexcept {
  if (const auto* status = std::get_if<registered>(&value)) return status->key;
  if (const auto* status = std::get_if<rejected>(&value)) return status->key;
  if (const auto* status = std::get_if<untrusted>(&value)) return status->key;
  if (const auto* status = std::get_if<failed>(&value)) return status->key;
  return std::nullopt;
}

}  // namespace VelunorAgent

#include "VelunorShellSupport/update_state.hpp"

namespace VelunorShellSupport {

std::optional<UpdateVersion> UpdateState::version() const {
  if (const auto* state = std::get_if<available>(&value)) return state->version;
  if (const auto* state = std::get_if<downloading>(&value)) return state->version;
  if (const auto* state = std::get_if<ready>(&value)) return state->version;
  if (const auto* state = std::get_if<installing>(&value)) return state->version;
  return std::nullopt;
}

}  // namespace VelunorShellSupport

#include "VelunorPresentation/setup_control.hpp"

namespace VelunorPresentation {

SetupControlRole setupRole(const VelunorCore::ControlRole& role) {
  using Core = VelunorCore::ControlRole;
  return std::visit(
      [](const auto& value) -> SetupControlRole {
        using Case = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Case, Core::choice>)
          return {SetupControlRole::choice{value.selected}};
        else if constexpr (std::is_same_v<Case, Core::primary>)
          return {SetupControlRole::primary{}};
        else if constexpr (std::is_same_v<Case, Core::secondary>)
          return {SetupControlRole::secondary{}};
        else
          return {SetupControlRole::quiet{}};
      },
      role.value);
}

}  // namespace VelunorPresentation

#include "VelunorPresentation/setup_action.hpp"

namespace VelunorPresentation {

SetupControl<SetupAction> setupControl(const VelunorCore::SetupScreenControl& control) {
  return SetupControl<SetupAction>{control.id,
                                   control.title,
                                   setupRole(control.role),
                                   SetupAction{control.intent, control.cancels},
                                   control.enabled,
                                   control.busy};
}

SetupControl<SetupAction> optionControl(const VelunorCore::SetupScreenControl& control) {
  auto option = setupControl(control);
  const auto* choice = std::get_if<VelunorCore::ControlRole::choice>(&control.role.value);
  option.role = SetupControlRole{SetupControlRole::option{choice != nullptr && choice->selected}};
  return option;
}

}  // namespace VelunorPresentation

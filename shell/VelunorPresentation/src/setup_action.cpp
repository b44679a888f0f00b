#include "VelunorPresentation/setup_action.hpp"

namespace VelunorPresentation {

SetupControl<SetupAction> setupControl(const VelunorCore::SetupScreenControl& control) {
  return SetupControl<SetupAction>{
      control.id,      control.title, setupRole(control.role), SetupAction{control.intent, control.cancels},
      control.enabled, control.busy};
}

SetupControl<SetupAction> optionControl(const VelunorCore::SetupScreenControl& control) {
  auto option = setupControl(control);
  const auto* choice = std::get_if<VelunorCore::ControlRole::choice>(&control.role.value);
  option.role = SetupControlRole{SetupControlRole::option{choice != nullptr && choice->selected}};
  return option;
}

SetupToggle<SetupAction> setupToggle(const VelunorCore::SetupScreenToggle& toggle) {
  return SetupToggle<SetupAction>{toggle.id,
                                  toggle.label,
                                  toggle.hint,
                                  toggle.on,
                                  toggle.enabled,
                                  toggle.busy,
                                  SetupAction{toggle.turnOn, false},
                                  SetupAction{toggle.turnOff, false}};
}

}  // namespace VelunorPresentation

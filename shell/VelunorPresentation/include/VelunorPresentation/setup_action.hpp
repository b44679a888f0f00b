#pragma once

#include "VelunorCore/generated/setup_screen.hpp"
#include "VelunorPresentation/setup_control.hpp"

namespace VelunorPresentation {

// What a control of a setup page carries: the intent for the core, and
// whether the control dismisses or goes back, which only the kit's keyboard
// handling reads; the core hears the intent alone.
struct SetupAction {
  VelunorCore::SetupScreenIntent intent;
  bool isCancel = false;
  friend bool operator==(const SetupAction&, const SetupAction&) = default;
};

inline bool isCancel(const SetupAction& action) { return action.isCancel; }

// A core control of a setup page as the kit draws it, its role kept.
SetupControl<SetupAction> setupControl(const VelunorCore::SetupScreenControl& control);
// The same as a selectable row: only a chosen core choice shows as chosen.
SetupControl<SetupAction> optionControl(const VelunorCore::SetupScreenControl& control);
// A core switch of a setup page as the kit draws it; neither of its
// intents cancels.
SetupToggle<SetupAction> setupToggle(const VelunorCore::SetupScreenToggle& toggle);

}  // namespace VelunorPresentation

#pragma once

#include <functional>
#include <string>

#include "VelunorPresentation/setup_control.hpp"

namespace VelunorPresentation {

// What a control view needs of a control, whatever its screen's intent
// type: the intent is already bound into `activate`.
struct ControlModel {
  std::string id;
  std::string title;
  SetupControlRole role;
  bool isEnabled = true;
  bool isBusy = false;
  bool cancels = false;
  std::function<void()> activate;
};

template <SetupIntent Intent>
ControlModel controlModel(const SetupControl<Intent>& control, const std::function<void(const Intent&)>& perform) {
  return ControlModel{control.id,
                      control.title,
                      control.role,
                      control.isEnabled,
                      control.isBusy,
                      isCancel(control.intent),
                      [perform, intent = control.intent] {
                        if (perform) perform(intent);
                      }};
}

// The same for a switch: `set` sends the intent for the new position.
struct ToggleModel {
  std::string id;
  std::string label;
  std::string hint;
  bool isOn = false;
  bool isEnabled = true;
  bool isBusy = false;
  std::function<void(bool)> set;
};

template <SetupIntent Intent>
ToggleModel toggleModel(const SetupToggle<Intent>& toggle, const std::function<void(const Intent&)>& perform) {
  return ToggleModel{toggle.id,
                     toggle.label,
                     toggle.hint,
                     toggle.isOn,
                     toggle.isEnabled,
                     toggle.isBusy,
                     [perform, on = toggle.turnOn, off = toggle.turnOff](bool value) {
                       if (perform) perform(value ? on : off);
                     }};
}

}  // namespace VelunorPresentation

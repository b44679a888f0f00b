#include "shown_controls.hpp"

#include <algorithm>

namespace VelunorApp::LinuxRun {

bool actionable(const AccessibleControl& control) {
  static constexpr std::string_view roles[] = {"push button",  "toggle button", "check box", "switch",
                                               "radio button", "text",          "entry",     "combo box"};
  return control.showing && !control.name.empty() && std::ranges::find(roles, control.role) != std::end(roles);
}

std::vector<std::string> page(const std::vector<AccessibleControl>& controls) {
  std::vector<std::string> names;
  for (const auto& control : controls)
    if (actionable(control)) names.push_back(control.role + " '" + control.name + "'");
  return names;
}

std::vector<std::string> look(const std::vector<AccessibleControl>& controls) {
  std::vector<std::string> seen;
  for (const auto& control : controls)
    if (control.showing && control.role != "filler")
      seen.push_back(control.role + " '" + control.name + "'" + (control.enabled ? "" : " disabled") +
                     (control.chosen ? " chosen" : ""));
  return seen;
}

std::string shownAsText(const std::vector<AccessibleControl>& controls) {
  std::string text;
  for (const auto& one : look(controls)) text += " [" + one + "]";
  return text;
}

const AccessibleControl* named(const std::vector<AccessibleControl>& controls, std::string_view name) {
  for (const auto& control : controls)
    if (actionable(control) && control.name == name) return &control;
  return nullptr;
}

const AccessibleControl* field(const std::vector<AccessibleControl>& controls, std::string_view name) {
  for (const auto& control : controls)
    if (control.showing && control.name == name && (control.role == "text" || control.role == "entry")) return &control;
  return nullptr;
}

}  // namespace VelunorApp::LinuxRun

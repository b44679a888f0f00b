#pragma once

// What the settings panes share: their small buttons, spinners and
// switches, the conversion of a core control for the kit's notice line, the
// space above a part and the announcement of a pane's message.

#include <optional>
#include <string>
#include <utility>

#include "VelunorPlatform/Accessibility/accessibility_announcer.hpp"
#include "VelunorPresentation/settings_views.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_control.hpp"
#include "VelunorPresentation/setup_style.hpp"

namespace VelunorPresentation::SettingsParts {

namespace Views = VelunorPlatform::Views;

inline Node spinner(const std::string& label) {
  return Views::spinner().controlSize(Views::ControlSize::small).accessibilityLabel(label);
}

inline Node smallButton(const VelunorCore::SettingsControl& control, const SettingsPerform& perform) {
  return ControlButton<VelunorCore::SettingsIntent>{setupControl(control), false, perform}.body().controlSize(
      Views::ControlSize::small);
}

// A switch showing the record's value: a flip sends the record's intent for
// the other position and moves nothing by itself. Its title is for
// assistive technology only; the row around it shows the label.
inline Node settingsSwitch(const VelunorCore::SettingsToggle& toggle, const SettingsPerform& perform) {
  return Views::toggle(Views::vstack({}), toggle.on,
                       [perform, on = toggle.turnOn, off = toggle.turnOff](bool value) {
                         if (perform) perform(value ? on : off);
                       })
      .tint(SetupStyle::ink)
      .controlSize(Views::ControlSize::small)
      .disabled(!toggle.enabled)
      .accessibilityIdentifier(toggle.id)
      .accessibilityLabel(toggle.label);
}

inline Node noticeLine(const std::string& message, const std::optional<VelunorCore::SettingsControl>& action,
                       std::string id, const SettingsPerform& perform) {
  return NoticeLine<VelunorCore::SettingsIntent>{message, action ? std::optional(setupControl(*action)) : std::nullopt,
                                                 std::move(id), perform}
      .body();
}

// The part with `insets` of space around it; a part with insets, a frame,
// a background or an overlay of its own keeps them inside.
inline Node padded(Node part, Views::EdgeInsets insets) {
  const Views::Modifiers& m = part.modifiers;
  if (m.padding || m.frame || m.background || m.overlay || m.clipShape) {
    part = Views::vstack({std::move(part)}, Views::Alignment::leading, 0);
  }
  return std::move(part).padding(insets);
}

inline Node below(double points, Node part) {
  if (points == 0) return part;
  return padded(std::move(part), Views::EdgeInsets{points, 0, 0, 0});
}

// Posts the message whenever it changes to a present one; the message the
// pane first shows, and one going away, are not announced.
inline Node announcing(Node pane, const std::optional<std::string>& message,
                       VelunorPlatform::AccessibilityAnnouncer* announcer) {
  return std::move(pane).onChange<std::optional<std::string>>(
      message, [announcer](const std::optional<std::string>&, const std::optional<std::string>& now) {
        if (announcer && now) announcer->postAnnouncement(*now);
      });
}

}  // namespace VelunorPresentation::SettingsParts

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/settings_screen.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/setup_intent.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

// The rows every settings pane is built from, and the shortcuts pane. Each
// control sends exactly the intent its record carries and shows nothing
// new until the next state arrives.
namespace VelunorPresentation {

class MicrophoneInputStore;

using VelunorPlatform::Views::Node;
using SettingsPerform = std::function<void(const VelunorCore::SettingsIntent&)>;

// The label of a group of rows, marked as a header.
struct SettingsGroupTitle {
  std::string text;
  Node body() const;
};

// A label with an optional hint, which wrap rather than being cut, and the
// controls at the trailing end, 14 points apart.
struct SettingsRow {
  std::string label;
  std::optional<std::string> hint;
  std::vector<Node> control;
  Node body() const;
};

// A switch showing the record's value: a flip sends the record's intent for
// the other position and moves nothing by itself. While busy a spinner
// shows beside the switch, which stays usable.
struct SettingsToggleRow {
  VelunorCore::SettingsToggle toggle;
  SettingsPerform perform;
  std::optional<Node> extra;
  Node body() const;
};

// A choice among the record's options: the first selected option shows as
// chosen, and picking a title sends the first option with that title. The
// menu style with a placeholder shows a menu under the placeholder instead;
// without options there is no control.
struct SettingsChoiceRow {
  enum class Style { segmented, menu };
  VelunorCore::SettingsChoice choice;
  Style style = Style::segmented;
  SettingsPerform perform;
  Node body() const;
};

// The hold keys with their caps, their Change and Remove buttons and their
// notices, the add button, the replace-selection shortcut, the key that
// throws a dictation away, and a notice about the registration. A change
// of the announcement to another present text is posted to `announcer`
// when there is one.
struct ShortcutsPane {
  VelunorCore::ShortcutSettings shortcuts;
  SettingsPerform perform;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Node body() const;
};

// Starting at login, the language and the sounds in a first group, with the
// language notice below it; the bar's position and behaviour under their
// title; automatic updates alone in a last group when offered.
struct GeneralPane {
  VelunorCore::GeneralSettings general;
  SettingsPerform perform;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Node body() const;
};

// The microphone rows over the section's input store, when it has one, and
// the switch that goes back to the earlier microphone.
struct MicrophoneSettingsPane {
  VelunorCore::MicrophoneSettings microphone;
  std::shared_ptr<MicrophoneInputStore> input;
  SettingsPerform perform;
  Node body() const;
};

}  // namespace VelunorPresentation

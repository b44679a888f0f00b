#pragma once

#include <functional>
#include <memory>
#include <string>

#include "VelunorCore/generated/settings_screen.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/settings_store.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

// The sheet in which the user presses the key they want to hold, over a
// dimmed window. The core judges every press; the sheet shows its verdicts.
namespace VelunorPresentation {

using VelunorPlatform::Views::Node;

// One key cap of the settings-styled sheet.
struct KeyCapLabel {
  std::string text;
  Node body() const;
};

// The recording's heading, explanations, caps, verdict chip and buttons.
// `setup` asks for the setup window's face of the sheet.
struct KeyRecordingSheet {
  VelunorCore::KeyRecordingState state;
  bool setup = false;
  std::function<void(VelunorCore::KeyRecordingIntent)> perform;
  Node body() const;
};

// The window dimmed under the sheet of the store's state; the sheet's
// buttons send through the store. A chip that changes to another present
// text is posted to `announcer` when there is one.
struct KeyRecordingOverlay {
  std::shared_ptr<KeyRecordingStore> store;
  bool setup = false;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Node body() const;
};

}  // namespace VelunorPresentation

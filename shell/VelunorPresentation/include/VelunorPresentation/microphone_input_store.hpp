#pragma once

#include <memory>

#include "VelunorPlatform/Accessibility/accessibility_announcer.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPresentation/microphone_level_store.hpp"
#include "VelunorPresentation/screen_stores.hpp"

namespace VelunorPresentation {

// The microphone picker's model, shared by the settings window's microphone
// pane and the setup window's microphone page: the store over the core's
// microphone inputs screen, which it keeps alive while the screen meters the
// level, and the level store the rows draw. A notice that changes to a
// present one is announced (its message), never the one first read, nor a
// notice going away. The announcer outlives the store. Main thread.
class MicrophoneInputStore {
 public:
  MicrophoneInputStore(VelunorPlatform::MainQueue& main,
                       std::shared_ptr<VelunorCore::MicrophoneInputsScreenProtocol> rows,
                       std::shared_ptr<MicrophoneLevelStore> level, VelunorPlatform::AccessibilityAnnouncer& announcer);
  MicrophoneInputStore(const MicrophoneInputStore&) = delete;
  MicrophoneInputStore& operator=(const MicrophoneInputStore&) = delete;

  const VelunorCore::MicrophoneInputsState& state() const { return screen->state(); }
  void send(const VelunorCore::MicrophoneInputsIntent& intent) const { screen->send(intent); }

  const std::shared_ptr<MicrophoneRowsStore> screen;
  const std::shared_ptr<MicrophoneLevelStore> level;
  const std::shared_ptr<VelunorCore::MicrophoneInputsScreenProtocol> rows;
};

}  // namespace VelunorPresentation

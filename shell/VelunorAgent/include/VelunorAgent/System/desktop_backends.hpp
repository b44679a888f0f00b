#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Accessibility/accessibility_tree.hpp"
#include "VelunorAgent/Accessibility/input_activity_revision.hpp"
#include "VelunorAgent/Capture/audio_capture_backend.hpp"
#include "VelunorAgent/Execution/Checks/accessibility_writer.hpp"
#include "VelunorAgent/Execution/Paste/keyboard_paste.hpp"
#include "VelunorAgent/Execution/Paste/paste_menu.hpp"
#include "VelunorAgent/Execution/Direct/selection_mover.hpp"
#include "VelunorAgent/Execution/system_action_execution.hpp"
#include "VelunorAgent/LevelMeter/input_level_meter.hpp"
#include "VelunorAgent/Microphone/microphone_inputs.hpp"
#include "VelunorAgent/Microphone/microphone_permission.hpp"
#include "VelunorAgent/Recording/key_monitor.hpp"
#include "VelunorAgent/Shortcuts/system_shortcuts.hpp"
#include "VelunorAgent/Tap/global_key_tap.hpp"
#include "VelunorAgent/Tap/hold_key_source.hpp"

namespace VelunorPlatform {
class SoundSources;
class HostClock;
class MainQueue;
}  // namespace VelunorPlatform

namespace VelunorAgent {

// What the agent reads, writes, hears and records through, on whichever
// desktop it runs: the dictation's adapters, the hold key and the
// microphone rows are all built over one set. Shared parts serve every
// user; a maker answers a new part for each user that keeps state of its
// own (a capture, an input list, a level meter). Main thread.
struct DesktopBackends {
  // Each starts empty: the backends every display server shares fill some,
  // the display server's own the rest.
  // Other applications' elements, the write into them and the selection
  // moves after it.
  std::shared_ptr<AccessibilityTree> tree{};
  std::shared_ptr<AccessibilityWriter> writer{};
  std::shared_ptr<SelectionMover> selection{};
  // Whether this process may read and write other applications.
  std::shared_ptr<AccessibilityPermission> trust{};
  // The paste's routes: the target's menu item, else the keystroke.
  std::shared_ptr<PasteMenu<VelunorPlatform::AccessibilityElement>> pasteMenu{};
  std::shared_ptr<KeyboardPaste> keyboardPaste{};
  // The selection of the text selected last, which some terminals' paste
  // keystroke takes; none where the desktop has none to set.
  std::shared_ptr<VelunorPlatform::Pasteboard> primarySelection{};
  // The user's input so far, to tell whether they acted meanwhile; none
  // when it could not be read, and no reader at all where the desktop does
  // not count it.
  std::function<std::optional<InputActivityRevision>()> inputActivity{};
  // The keys held anywhere, for the hold key, or, where the desktop tells
  // holds of the keys it registered rather than every key, the source of
  // those holds in its place; the keys pressed while this process's own key
  // recorder listens; the shortcuts the system keeps.
  std::shared_ptr<GlobalKeyTap> keyTap{};
  std::shared_ptr<HoldKeySource> holdKeys{};
  std::shared_ptr<KeyMonitor> keyMonitor{};
  std::shared_ptr<SystemShortcuts> shortcuts{};
  // The microphones.
  std::function<std::unique_ptr<AudioCaptureBackend>()> capture{};
  std::function<std::unique_ptr<InputLevelMeter>()> levelMeter{};
  std::function<std::unique_ptr<MicrophoneInputs>()> inputs{};
  std::shared_ptr<MicrophonePermission> microphonePermission{};
  // The time base of every captured buffer, any thread.
  std::function<std::chrono::nanoseconds()> captureNow{};
};

// The insertion chain's desktop over the backends.
SystemActionExecution::Desktop executionDesktop(const DesktopBackends& backends,
                                                VelunorPlatform::Pasteboard& pasteboard,
                                                VelunorPlatform::HostClock& clock, VelunorPlatform::MainQueue& queue);

namespace SystemDesktopBackends {

// The platform facilities the system's own backends of the microphones
// work through; they outlive the backends. The accessibility and keyboard
// backends are each desktop's own.
struct Desktop {
  VelunorPlatform::SoundSources& sources;
  VelunorPlatform::MainQueue& queue;
};

DesktopBackends make(Desktop desktop);

}  // namespace SystemDesktopBackends

}  // namespace VelunorAgent

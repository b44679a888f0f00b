#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Keys/key_chord.hpp"
#include "VelunorAgent/Matching/hold_to_talk_matcher.hpp"
#include "VelunorAgent/Recording/key_monitor.hpp"
#include "VelunorAgent/Recording/key_recorder.hpp"
#include "VelunorCore/generated/settings_port_interfaces_objects.hpp"
#include "VelunorCore/generated/setup_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPresentation {

// What the user did while a new key is recorded, as the core's recording
// sheet takes it: a hold key going down or up, Escape, Return, or another
// combination with its modifiers and key. Only hold keys report going up.
struct KeyEventMapping {
  VelunorAgent::KeyRecorder recorder;

  static std::optional<VelunorCore::KeyEvent> event(const VelunorAgent::KeyRecorder::Outcome& outcome);
  // The hold key the binding knows under this stored name, in that phase;
  // none for a name it does not know, which is never mapped to another key.
  static std::optional<VelunorCore::KeyEvent> hold(std::string_view storedName, VelunorCore::KeyPhase phase);

 private:
  // Always in the order control, option, shift, command, function.
  static std::vector<VelunorCore::ChordModifier> modifiers(const VelunorAgent::KeyChord& chord);
  static std::optional<VelunorCore::ChordKey> key(const VelunorAgent::KeyChord& chord);
};

// The key listener the core's settings recording sheet uses. While it
// listens, every key event of the application's windows goes to the core's
// sink and none reaches a window. Each call of the core queues one block on
// the main queue and returns at once; the blocks run in call order, and
// only while the listener, held by a shared pointer, still exists.
//
// The monitor is the process's one in-application monitor, shared with the
// setup step's listener: a listener that asks while it already runs leaves
// the first handler in place, and a stop by either ends it for both.
class SheetKeys final : public VelunorCore::RecordingKeys, public std::enable_shared_from_this<SheetKeys> {
 public:
  SheetKeys(VelunorPlatform::MainQueue& main, std::shared_ptr<VelunorAgent::KeyMonitor> monitor);

  // A sink that is no longer active starts nothing. The recorder starts
  // with the modifiers held at that moment, so that those already down do
  // not count as presses.
  void listen(const std::shared_ptr<VelunorCore::KeyRecordingSink>& sink) override;
  // Stops the monitor if this listener started listening; which key was
  // chosen is the core's business.
  void finished(const std::optional<VelunorCore::HoldKey>& key) override;

  // Main thread.
  bool isListening() const noexcept { return listening_; }
  // Main thread: ends a listening this listener started, as when the window
  // that records goes away without the core finishing; otherwise nothing.
  void stopListening();

 private:
  void startListening(const std::shared_ptr<VelunorCore::KeyRecordingSink>& sink);

  VelunorPlatform::MainQueue* main_;
  const std::shared_ptr<VelunorAgent::KeyMonitor> monitor_;
  bool listening_ = false;
};

// The setup shortcut page's watch on the keyboard inside the application.
// Once started it tells the core whether the chosen key is held, for the
// page's preview; while the page's recording sheet listens, every key goes
// to the core's sink instead and none reaches a window or the preview.
// Each call of the core queues one block on the main queue and returns at
// once; the blocks run in call order, and only while the step, held by a
// shared pointer, still exists.
//
// The monitor is the one the settings listener shares: a start while it
// runs leaves the first handler in place, and a stop by either ends it for
// both.
class StepKeys final : public VelunorCore::SetupKeys, public std::enable_shared_from_this<StepKeys> {
 public:
  StepKeys(VelunorPlatform::MainQueue& main, std::shared_ptr<VelunorAgent::KeyMonitor> monitor);

  void start(const std::shared_ptr<VelunorCore::HeldKeyReport>& listener) override;
  // A key the shell has no counterpart for is watched as fn. A hold in
  // progress is forgotten without a report.
  void select(const VelunorCore::HoldKey& key) override;
  void stop() override;
  // A sink that is no longer active is ignored. Keys reach the sink only
  // while the step has been started.
  void listen(const std::shared_ptr<VelunorCore::KeyRecordingSink>& sink) override;
  void finished() override;

  // Main thread: whether the event is kept from the window.
  bool handle(const VelunorAgent::KeyEventSnapshot& snapshot);

  // Main thread.
  VelunorAgent::HoldToTalkKey selected() const noexcept { return selected_; }
  bool isPreviewing() const noexcept { return report_ != nullptr; }
  bool isRecording() const noexcept { return sink_ != nullptr; }

 private:
  template <typename Work>
  void later(const char* what, Work work);
  static VelunorAgent::HoldToTalkMatcher matcherFor(VelunorAgent::HoldToTalkKey key);

  VelunorPlatform::MainQueue* main_;
  const std::shared_ptr<VelunorAgent::KeyMonitor> monitor_;
  VelunorAgent::HoldToTalkMatcher matcher_ = matcherFor(VelunorAgent::HoldToTalkKey::fn);
  VelunorAgent::HoldToTalkKey selected_ = VelunorAgent::HoldToTalkKey::fn;
  std::shared_ptr<VelunorCore::HeldKeyReport> report_;
  std::shared_ptr<VelunorCore::KeyRecordingSink> sink_;
  KeyEventMapping mapping_{VelunorAgent::KeyRecorder(VelunorAgent::KeyModifiers{})};
};

}  // namespace VelunorPresentation

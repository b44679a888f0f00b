#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelunorCore/generated/settings_and_setup_screens_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/State/observable.hpp"
#include "VelunorPresentation/microphone_input_store.hpp"
#include "VelunorPresentation/settings_store.hpp"
#include "VelunorPresentation/setup_action.hpp"
#include "VelunorScreenSupport/screen_store.hpp"

namespace VelunorPresentation {

using SetupStore = VelunorScreenSupport::ScreenStore<VelunorCore::SetupScreenState, VelunorCore::SetupScreenIntent>;

// The store of the setup screen, over the screen object, which it keeps alive.
std::shared_ptr<SetupStore> setupStore(VelunorPlatform::MainQueue& main,
                                       std::shared_ptr<VelunorCore::SetupScreenProtocol> setup);

// The model of the setup window: the store of the core's setup screen, the
// microphone rows of its microphone page, the store of the key-recording
// sheet while the shortcut page records a key, and the text of the
// practice field on the closing page. Every page sends through it. Main
// thread.
class SetupSection : public std::enable_shared_from_this<SetupSection> {
  struct Private {};

 public:
  // Makes the sheet's store for the core's current recording, or none.
  using RecordingSheet = std::function<std::shared_ptr<KeyRecordingStore>()>;
  // Asks the core whether setup is complete.
  using Completed = std::function<bool()>;

  // The section over the core's setup screen, as the application makes it;
  // the sheet stores are made on `main`. Both closures keep the screen.
  static std::shared_ptr<SetupSection> make(VelunorPlatform::MainQueue& main,
                                            std::shared_ptr<VelunorCore::SetupScreenProtocol> screen,
                                            std::shared_ptr<MicrophoneInputStore> microphone);
  // Follows the store's state at once, so that a section made during a
  // recording starts with its sheet, then every new state. The store's
  // change hook is the section's from now on; it holds the section weakly.
  static std::shared_ptr<SetupSection> make(std::shared_ptr<SetupStore> store,
                                            std::shared_ptr<MicrophoneInputStore> microphone, Completed completed,
                                            RecordingSheet recordingSheet);

  SetupSection(Private, std::shared_ptr<SetupStore> store, std::shared_ptr<MicrophoneInputStore> microphone,
               Completed completed, RecordingSheet recordingSheet);
  SetupSection(const SetupSection&) = delete;
  SetupSection& operator=(const SetupSection&) = delete;

  const VelunorCore::SetupScreenState& state() const { return store->state(); }
  // The core's answer at this moment, never kept.
  bool setupCompleted() const { return completed_ ? completed_() : false; }
  // Hands the action's intent to the core; the page changes only when the
  // core's next state says so.
  void send(const SetupAction& action) const { store->send(action.intent); }

  // The sheet's store while the shortcut page records a key; the read is
  // recorded for the view that makes it.
  const std::shared_ptr<KeyRecordingStore>& sheet() const { return sheet_.get(); }
  void setSheet(std::shared_ptr<KeyRecordingStore> sheet) { sheet_.set(std::move(sheet)); }

  // The practice field's text; writing the text it holds notifies no one.
  const std::string& practiceText() const { return practiceText_.get(); }
  void setPracticeText(std::string text) { practiceText_.set(std::move(text)); }

  const std::shared_ptr<SetupStore> store;
  const std::shared_ptr<MicrophoneInputStore> microphone;

 private:
  void follow(const VelunorCore::SetupScreenState& state);

  VelunorPlatform::Views::Observable<std::shared_ptr<KeyRecordingStore>> sheet_;
  VelunorPlatform::Views::Observable<std::string> practiceText_;
  Completed completed_;
  RecordingSheet recordingSheet_;
  // The recording the sheet was last made for, even when the core had none.
  std::optional<std::uint64_t> recording_;
  // The practice field generation last seen on the closing page; kept when
  // the page is left, so coming back to the same one is no new field.
  std::optional<std::uint64_t> fieldGeneration_;
};

}  // namespace VelunorPresentation

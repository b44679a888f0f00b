#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "VelunorCore/generated/settings_and_setup_screens_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/State/observable.hpp"
#include "VelunorPresentation/microphone_input_store.hpp"
#include "VelunorScreenSupport/screen_store.hpp"

namespace VelunorPresentation {

class SheetKeys;

using SettingsStore = VelunorScreenSupport::ScreenStore<VelunorCore::SettingsState, VelunorCore::SettingsIntent>;
using KeyRecordingStore =
    VelunorScreenSupport::ScreenStore<VelunorCore::KeyRecordingState, VelunorCore::KeyRecordingIntent>;

// The stores of the settings screen and of its key-recording sheet, each
// over its screen object, which the store keeps alive.
std::shared_ptr<SettingsStore> settingsStore(VelunorPlatform::MainQueue& main,
                                             std::shared_ptr<VelunorCore::SettingsScreenProtocol> settings);
std::shared_ptr<KeyRecordingStore> recordingStore(VelunorPlatform::MainQueue& main,
                                                  std::shared_ptr<VelunorCore::KeyRecordingScreenProtocol> recording);
// Makes, on the main thread, the store of the sheet that `recordingSheet`
// hands out at that moment; none when it hands out none.
std::function<std::shared_ptr<KeyRecordingStore>()> sheetStores(
    VelunorPlatform::MainQueue& main,
    std::function<std::optional<std::shared_ptr<VelunorCore::KeyRecordingScreen>>()> recordingSheet);

// The settings area of the main window: the store of the core's settings
// screen, the microphone rows of its microphone pane, and the store of the
// key-recording sheet, which exists while the core records a shortcut.
// The sheet store is made on the first followed state that says a recording
// runs (once the core hands out its sheet), kept while that stays so, and
// dropped on the first that says it does not. Main thread.
class SettingsSection : public std::enable_shared_from_this<SettingsSection> {
  struct Private {};

 public:
  // Makes the sheet's store for the core's current recording, or none when
  // the core has no sheet at that moment.
  using RecordingSheet = std::function<std::shared_ptr<KeyRecordingStore>()>;

  // The section over the core's settings screen, as the application makes
  // it; the screen's sheet stores are made on `main`.
  static std::shared_ptr<SettingsSection> make(VelunorPlatform::MainQueue& main,
                                               std::shared_ptr<VelunorCore::SettingsScreenProtocol> screen,
                                               std::shared_ptr<MicrophoneInputStore> microphone,
                                               std::shared_ptr<SheetKeys> keys);
  // Follows the store's state at once, so that a section made while a
  // recording runs starts with its sheet, then every new state. The store's
  // change hook is the section's from now on; it holds the section weakly.
  static std::shared_ptr<SettingsSection> make(std::shared_ptr<SettingsStore> store,
                                               std::shared_ptr<MicrophoneInputStore> microphone,
                                               std::shared_ptr<SheetKeys> keys, RecordingSheet recordingSheet);

  SettingsSection(Private, std::shared_ptr<SettingsStore> store, std::shared_ptr<MicrophoneInputStore> microphone,
                  std::shared_ptr<SheetKeys> keys, RecordingSheet recordingSheet);
  SettingsSection(const SettingsSection&) = delete;
  SettingsSection& operator=(const SettingsSection&) = delete;

  const VelunorCore::SettingsState& state() const { return store->state(); }
  // What every settings pane is given to send with.
  void send(const VelunorCore::SettingsIntent& intent) const { store->send(intent); }

  // The sheet's store while one is shown; the read is recorded for the view
  // that makes it. Setting none while the core still records lets the next
  // new state make a fresh one.
  const std::shared_ptr<KeyRecordingStore>& sheet() const { return sheet_.get(); }
  void setSheet(std::shared_ptr<KeyRecordingStore> sheet) { sheet_.set(std::move(sheet)); }
  // The core's key listener for the sheet; none in a section made without.
  const std::shared_ptr<SheetKeys>& keys() const noexcept { return keys_; }

  const std::shared_ptr<SettingsStore> store;
  const std::shared_ptr<MicrophoneInputStore> microphone;

 private:
  void follow(const VelunorCore::SettingsState& state);

  VelunorPlatform::Views::Observable<std::shared_ptr<KeyRecordingStore>> sheet_;
  RecordingSheet recordingSheet_;
  // Held so that the core's key listener lives as long as the section.
  std::shared_ptr<SheetKeys> keys_;
};

}  // namespace VelunorPresentation

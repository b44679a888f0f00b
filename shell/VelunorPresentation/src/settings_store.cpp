#include "VelunorPresentation/settings_store.hpp"

#include <utility>

#include "VelunorPresentation/sheet_keys.hpp"
#include "VelunorShellSupport/stop_process.hpp"

namespace VelunorPresentation {

using VelunorScreenSupport::screenStore;

std::shared_ptr<SettingsStore> settingsStore(VelunorPlatform::MainQueue& main,
                                             std::shared_ptr<VelunorCore::SettingsScreenProtocol> settings) {
  return screenStore<VelunorCore::SettingsState, VelunorCore::SettingsIntent>(main, std::move(settings));
}

std::shared_ptr<KeyRecordingStore> recordingStore(VelunorPlatform::MainQueue& main,
                                                  std::shared_ptr<VelunorCore::KeyRecordingScreenProtocol> recording) {
  return screenStore<VelunorCore::KeyRecordingState, VelunorCore::KeyRecordingIntent>(main, std::move(recording));
}

std::function<std::shared_ptr<KeyRecordingStore>()> sheetStores(
    VelunorPlatform::MainQueue& main,
    std::function<std::optional<std::shared_ptr<VelunorCore::KeyRecordingScreen>>()> recordingSheet) {
  return [&main, recordingSheet = std::move(recordingSheet)]() -> std::shared_ptr<KeyRecordingStore> {
    if (!main.isMain()) VelunorShellSupport::stopProcess("a key-recording sheet was made off the main thread");
    auto recording = recordingSheet();
    if (!recording || !*recording) return nullptr;
    return recordingStore(main, std::move(*recording));
  };
}

std::shared_ptr<SettingsSection> SettingsSection::make(VelunorPlatform::MainQueue& main,
                                                       std::shared_ptr<VelunorCore::SettingsScreenProtocol> screen,
                                                       std::shared_ptr<MicrophoneInputStore> microphone,
                                                       std::shared_ptr<SheetKeys> keys) {
  auto store = settingsStore(main, screen);
  auto sheet = sheetStores(main, [screen = std::move(screen)] { return screen->recordingSheet(); });
  return make(std::move(store), std::move(microphone), std::move(keys), std::move(sheet));
}

std::shared_ptr<SettingsSection> SettingsSection::make(std::shared_ptr<SettingsStore> store,
                                                       std::shared_ptr<MicrophoneInputStore> microphone,
                                                       std::shared_ptr<SheetKeys> keys, RecordingSheet recordingSheet) {
  auto section = std::make_shared<SettingsSection>(Private{}, std::move(store), std::move(microphone), std::move(keys),
                                                   std::move(recordingSheet));
  section->follow(section->store->state());
  section->store->onChange = [weak = section->weak_from_this()](const VelunorCore::SettingsState& state) {
    if (const auto kept = weak.lock()) kept->follow(state);
  };
  return section;
}

SettingsSection::SettingsSection(Private, std::shared_ptr<SettingsStore> store,
                                 std::shared_ptr<MicrophoneInputStore> microphone, std::shared_ptr<SheetKeys> keys,
                                 RecordingSheet recordingSheet)
    : store(std::move(store)),
      microphone(std::move(microphone)),
      recordingSheet_(std::move(recordingSheet)),
      keys_(std::move(keys)) {}

void SettingsSection::follow(const VelunorCore::SettingsState& state) {
  const bool recording = state.shortcuts.recording;
  const bool shown = sheet_.peek() != nullptr;
  if (recording && !shown) {
    // None leaves the sheet absent; a later state tries again.
    if (auto made = recordingSheet_ ? recordingSheet_() : nullptr) sheet_.set(std::move(made));
  } else if (!recording && shown) {
    sheet_.set(nullptr);
  }
}

}  // namespace VelunorPresentation

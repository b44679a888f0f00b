#include "VelunorPresentation/setup_section.hpp"

#include <utility>
#include <variant>

namespace VelunorPresentation {

std::shared_ptr<SetupStore> setupStore(VelunorPlatform::MainQueue& main,
                                       std::shared_ptr<VelunorCore::SetupScreenProtocol> setup) {
  return VelunorScreenSupport::screenStore<VelunorCore::SetupScreenState, VelunorCore::SetupScreenIntent>(
      main, std::move(setup));
}

std::shared_ptr<SetupSection> SetupSection::make(VelunorPlatform::MainQueue& main,
                                                 std::shared_ptr<VelunorCore::SetupScreenProtocol> screen,
                                                 std::shared_ptr<MicrophoneInputStore> microphone) {
  auto store = setupStore(main, screen);
  Completed completed = [screen] { return screen->setupCompleted(); };
  auto sheet = sheetStores(main, [screen = std::move(screen)] { return screen->recordingSheet(); });
  return make(std::move(store), std::move(microphone), std::move(completed), std::move(sheet));
}

std::shared_ptr<SetupSection> SetupSection::make(std::shared_ptr<SetupStore> store,
                                                 std::shared_ptr<MicrophoneInputStore> microphone, Completed completed,
                                                 RecordingSheet recordingSheet) {
  auto section = std::make_shared<SetupSection>(Private{}, std::move(store), std::move(microphone),
                                                std::move(completed), std::move(recordingSheet));
  section->follow(section->store->state());
  section->store->onChange = [weak = section->weak_from_this()](const VelunorCore::SetupScreenState& state) {
    if (const auto kept = weak.lock()) kept->follow(state);
  };
  return section;
}

SetupSection::SetupSection(Private, std::shared_ptr<SetupStore> store, std::shared_ptr<MicrophoneInputStore> microphone,
                           Completed completed, RecordingSheet recordingSheet)
    : store(std::move(store)),
      microphone(std::move(microphone)),
      completed_(std::move(completed)),
      recordingSheet_(std::move(recordingSheet)) {}

void SetupSection::follow(const VelunorCore::SetupScreenState& state) {
  using Page = VelunorCore::SetupPage;
  if (const auto* shortcut = std::get_if<Page::shortcut>(&state.page.value)) {
    const auto& id = shortcut->page.recording;
    if (!id) {
      if (recording_) {
        recording_.reset();
        sheet_.set(nullptr);
      }
    } else if (recording_ != id) {
      // Remembered even when the core has no sheet, so that it is asked
      // once per recording.
      recording_ = id;
      sheet_.set(recordingSheet_ ? recordingSheet_() : nullptr);
    }
    practiceText_.set({});
    return;
  }
  if (recording_) {
    recording_.reset();
    sheet_.set(nullptr);
  }
  if (const auto* done = std::get_if<Page::done>(&state.page.value); done && done->page.practice) {
    const auto generation = done->page.practice->fieldGeneration;
    if (fieldGeneration_ == generation) return;
    fieldGeneration_ = generation;
  }
  practiceText_.set({});
}

}  // namespace VelunorPresentation

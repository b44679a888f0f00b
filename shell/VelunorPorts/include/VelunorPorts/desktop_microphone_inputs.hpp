#pragma once

#include <memory>

#include "VelunorAgent/Microphone/microphone_inputs.hpp"
#include "VelunorCore/generated/audio_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// The inputs the user can choose, and the signal that they changed, over
// the shell's input list. Every call runs on the main thread, the calling
// core thread waiting; the change signal reaches the core from the main
// thread.
class DesktopMicrophoneInputs final : public VelunorCore::MicrophoneInputs {
 public:
  DesktopMicrophoneInputs(VelunorPlatform::MainQueue& queue, std::unique_ptr<VelunorAgent::MicrophoneInputs> inputs)
      : queue_(&queue), inputs_(std::move(inputs)) {}
  DesktopMicrophoneInputs(VelunorPlatform::MainQueue& queue, VelunorPlatform::SoundSources& sources)
      : DesktopMicrophoneInputs(queue, std::make_unique<VelunorAgent::SystemMicrophoneInputs>(sources)) {}
  // Released by the core on its own threads: the list and its observation
  // go on the main thread, which they belong to.
  ~DesktopMicrophoneInputs() override;
  DesktopMicrophoneInputs(const DesktopMicrophoneInputs&) = delete;
  DesktopMicrophoneInputs& operator=(const DesktopMicrophoneInputs&) = delete;

  // The shell's list in its order, each input by its UID.
  VelunorCore::MicrophoneInputList available() override;
  void start(const std::shared_ptr<VelunorCore::InputsListener>& listener) override;
  void stop() override;

  // The core's form of the shell's list.
  static VelunorCore::MicrophoneInputList converted(const VelunorAgent::MicrophoneInputList& list);

 private:
  VelunorPlatform::MainQueue* queue_;
  std::unique_ptr<VelunorAgent::MicrophoneInputs> inputs_;
};

}  // namespace VelunorPorts

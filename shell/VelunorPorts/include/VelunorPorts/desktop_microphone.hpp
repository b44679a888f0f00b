#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Capture/port_microphone.hpp"
#include "VelunorCore/generated/audio_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// The core's capture sink behind the shell's microphone. Called on the
// device's I/O thread and forwarded at once: audio never waits for the main
// thread. Each buffer's samples go over as they are, channel after channel
// when each has a view of its own.
class SinkPort final : public VelunorAgent::AudioCaptureSink {
 public:
  explicit SinkPort(std::shared_ptr<VelunorCore::CaptureSink> sink) : sink_(std::move(sink)) {}

  void captured(const VelunorAgent::NativePCMBuffer& buffer,
                std::optional<std::chrono::nanoseconds> presented) override;
  void running() override { sink_->running(); }
  void failed(const VelunorCore::AudioCaptureFailure& failure) override { sink_->failed(failure); }

 private:
  std::shared_ptr<VelunorCore::CaptureSink> sink_;
};

// The core's microphone over the shell's capture. Input UIDs arrive as
// plain text and are checked before the device is touched; a text that is
// no input UID is a chosen input that is missing. Every device operation
// runs on the main thread, the calling core thread waiting. The core calls
// these under its capture lock, so nothing here calls back into the core's
// capture synchronously: the drain is signalled from the capture's own
// queue.
class DesktopMicrophone final : public VelunorCore::MicCapture {
 public:
  DesktopMicrophone(VelunorPlatform::MainQueue& queue, std::unique_ptr<VelunorAgent::AudioCaptureBackend> backend)
      : queue_(&queue), microphone_(std::make_unique<VelunorAgent::PortMicrophone>(std::move(backend))) {}
  DesktopMicrophone(VelunorPlatform::MainQueue& queue, VelunorPlatform::SoundRecorder& recorder)
      : queue_(&queue), microphone_(std::make_unique<VelunorAgent::PortMicrophone>(queue, recorder)) {}
  // The core lets go of its ports on its own threads; the capture belongs to
  // the main thread and is closed there.
  ~DesktopMicrophone() override;
  DesktopMicrophone(const DesktopMicrophone&) = delete;
  DesktopMicrophone& operator=(const DesktopMicrophone&) = delete;

  std::optional<VelunorCore::AudioCaptureFailure> prepare(const std::string& input) override;
  bool isPrepared(const std::string& input) override;
  std::optional<VelunorCore::AudioCaptureFailure> openInput(
      const std::string& input, const std::shared_ptr<VelunorCore::CaptureSink>& sink) override;
  // With a drain, it is signalled once the device stopped and the sink was
  // detached: no buffer reaches the core after it.
  void close(const std::optional<std::shared_ptr<VelunorCore::CaptureDrain>>& drained) override;

 private:
  VelunorPlatform::MainQueue* queue_;
  std::unique_ptr<VelunorAgent::PortMicrophone> microphone_;
};

}  // namespace VelunorPorts

#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Microphone/microphone_input_id.hpp"
#include "VelunorCore/generated/audio_values.hpp"
#include "VelunorPlatform/Audio/capture_devices.hpp"
#include "VelunorPlatform/Threads/serial_queue.hpp"

namespace VelunorAgent {

// The output's sample-buffer receiver: hands each buffer to the handler it
// holds, outside its lock.
class SampleReceiver final : public VelunorPlatform::SampleBufferDelegate {
 public:
  using Handler = std::function<void(const VelunorPlatform::SampleBuffer&)>;
  void setHandler(Handler handler);
  void didOutput(const VelunorPlatform::SampleBuffer& buffer) override;

 private:
  std::mutex lock_;
  Handler buffers_;
};

// A capture session of the platform's capture layer on one device, for
// metering. Its operations and fields belong to the main thread; starting
// and stopping the platform session run on the control queue, buffers
// arrive on the samples queue, and endings on the thread that posts them.
class CaptureSession {
 public:
  using Buffers = SampleReceiver::Handler;
  using Ended = std::function<void(const VelunorCore::MicrophoneInputFailure&)>;

  // The queues are labelled with the label and ".control" or ".samples".
  CaptureSession(VelunorPlatform::MainQueue& queue, VelunorPlatform::CaptureDevices& devices, const std::string& label);
  ~CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  // Closes first, then sets up a session with the device's input and an
  // audio data output.
  std::expected<void, VelunorCore::MicrophoneInputFailure> configure(const MicrophoneInputID& input);
  // Starts the configured session; returns before it runs.
  std::expected<void, VelunorCore::MicrophoneInputFailure> run(Buffers buffers, Ended ended);
  // A stop caused by close is never reported.
  void close();

 private:
  struct Configured {
    MicrophoneInputID input;
    std::shared_ptr<VelunorPlatform::CaptureDevice> device;
    std::shared_ptr<VelunorPlatform::CaptureSession> session;
    std::shared_ptr<VelunorPlatform::AudioDataOutput> output;
    std::shared_ptr<SampleReceiver> receiver;
  };

  VelunorPlatform::CaptureDevices* devices_;
  VelunorPlatform::SerialQueue control_;
  VelunorPlatform::SerialQueue samples_;
  VelunorPlatform::CaptureNotificationCenter* center_;
  std::optional<Configured> configured_;
  bool running_ = false;
  std::vector<VelunorPlatform::CaptureNotificationCenter::Token> tokens_;
};

}  // namespace VelunorAgent

#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "VelunorAgent/Capture/audio_capture_sink.hpp"
#include "VelunorAgent/Capture/native_pcm.hpp"
#include "VelunorAgent/Microphone/microphone_input_id.hpp"
#include "VelunorPlatform/Audio/audio_hardware.hpp"

namespace VelunorAgent {

// The host clock's time in nanoseconds, clamped to the largest signed
// 64-bit value.
std::chrono::nanoseconds hostNanoseconds(const VelunorPlatform::AudioHardware& hardware, std::uint64_t hostTime);

// One HAL output unit in input-only mode, bound to one device, delivering
// 32-bit float interleaved samples at the device's native format. Made
// initialised but not started. The platform calls it back with the object
// itself as context, so whoever starts it keeps it alive until disposed.
class AUHALInput {
 public:
  using Ended = std::function<void(const AudioCaptureFailure&)>;

  // The device properties watched while listening.
  static constexpr std::array<VelunorPlatform::AudioPropertyAddress, 2> watched{{
      {VelunorPlatform::AudioProperty::deviceIsAlive},
      {VelunorPlatform::AudioProperty::nominalSampleRate},
  }};

  // The device with that UID, if any.
  static std::optional<VelunorPlatform::AudioObjectID> device(VelunorPlatform::AudioHardware& hardware,
                                                              std::string_view uid);
  // The client format for a device-side rate and channel count: 1 to 8
  // channels at a whole rate of 8000 to 192000 Hz, else nothing.
  static std::optional<NativePCMFormat> clientFormat(double rate, std::uint32_t channels);
  static std::expected<std::shared_ptr<AUHALInput>, AudioCaptureFailure> make(VelunorPlatform::AudioHardware& hardware,
                                                                              const MicrophoneInputID& input);

  ~AUHALInput();
  AUHALInput(const AUHALInput&) = delete;
  AUHALInput& operator=(const AUHALInput&) = delete;

  const MicrophoneInputID& input() const noexcept { return input_; }
  VelunorPlatform::AudioObjectID deviceID() const noexcept { return device_; }
  const NativePCMFormat& format() const noexcept { return format_; }

  // Whether the device is alive and still at the rate the unit was made for.
  bool isCurrent() const;

  // Listens with a callback that reports failures to the sink, and attaches
  // the sink, under one hold of the lock.
  void attach(std::shared_ptr<AudioCaptureSink> sink);
  // Stops listening and, when asked, detaches the sink.
  void unlisten(bool detachSink);
  void detachSink();
  // Starts the unit: the status, or nothing when it is disposed already.
  std::optional<VelunorPlatform::OSStatus> start();
  // Stops the unit when there is one.
  void stop();
  // Stops listening, detaches the sink and destroys the unit. Once.
  void dispose();

  // The property listeners' judgement: device gone, rate changed, or the
  // unit stopped by itself. On the platform's notification thread.
  void changed();
  // One input cycle, on the device's I/O thread.
  VelunorPlatform::OSStatus render(std::uint32_t* flags, const VelunorPlatform::AudioTimeStamp* timeStamp,
                                   std::uint32_t bus, std::uint32_t frames);

 private:
  struct Token {};

 public:
  AUHALInput(Token, VelunorPlatform::AudioHardware& hardware, MicrophoneInputID input,
             VelunorPlatform::AudioObjectID device, NativePCMFormat format,
             std::unique_ptr<VelunorPlatform::AudioUnit> unit);

 private:
  void listenLocked(Ended ended);
  // Drops the callback under the lock and answers the unit whose listeners
  // are then removed outside it: a removal waits for a listener call in
  // progress, and that call may be waiting for the lock.
  std::shared_ptr<VelunorPlatform::AudioUnit> unlistenLocked();
  void removeListeners(VelunorPlatform::AudioUnit& unit);

  VelunorPlatform::AudioHardware* hardware_;
  const MicrophoneInputID input_;
  const VelunorPlatform::AudioObjectID device_;
  const NativePCMFormat format_;
  // Guards the unit, the sink and the callback. A render holds it for its
  // whole length, so a sink detached under it receives nothing more.
  mutable std::mutex lock_;
  // Shared so that a listener that copied it can still read it while it is
  // being disposed.
  std::shared_ptr<VelunorPlatform::AudioUnit> unit_;
  std::shared_ptr<AudioCaptureSink> sink_;
  Ended ended_;
};

}  // namespace VelunorAgent

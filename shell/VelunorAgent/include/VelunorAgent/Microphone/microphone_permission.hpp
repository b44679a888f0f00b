#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>

#include "VelunorCore/generated/audio_values.hpp"
#include "VelunorPlatform/Audio/capture_devices.hpp"

namespace VelunorAgent {

using VelunorCore::MicrophoneAuthorization;

// The platform's authorisation status as the agent names it; a status it
// does not know reads as denied.
MicrophoneAuthorization microphoneAuthorization(std::int64_t platformStatus) noexcept;

// The microphone permission and the way to ask for it.
class MicrophonePermission {
 public:
  virtual ~MicrophonePermission() = default;
  virtual MicrophoneAuthorization status() = 0;
  virtual boost::asio::awaitable<MicrophoneAuthorization> request() = 0;
};

// The permission over the platform. Not bound to a thread: status() reads
// the platform directly, and request() suspends while the prompt is open
// and finishes on the executor of the coroutine that awaits it.
class SystemMicrophonePermission final : public MicrophonePermission {
 public:
  using Read = std::function<std::int64_t()>;
  using Ask = std::function<boost::asio::awaitable<void>()>;

  // Reads the devices' authorisation status; asks through their request,
  // awaited until its completion runs, its answer discarded.
  explicit SystemMicrophonePermission(VelunorPlatform::CaptureDevices& devices);
  SystemMicrophonePermission(Read read, Ask ask) : read_(std::move(read)), ask_(std::move(ask)) {}

  MicrophoneAuthorization status() override;
  // Without asking when the status is determined already; else asks once
  // and answers the status read afresh.
  boost::asio::awaitable<MicrophoneAuthorization> request() override;

 private:
  Read read_;
  Ask ask_;
};

}  // namespace VelunorAgent

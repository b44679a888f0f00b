#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>

#include "VelunorCore/generated/audio_values.hpp"
#include "VelunorPlatform/Audio/sound_sources.hpp"

namespace VelunorAgent {

using VelunorCore::MicrophoneAuthorization;

// The sound server's answer as the agent names it: not determined while it
// is pending, authorised once recording is allowed, denied when the server
// refused this process, restricted when there is no server to record from.
MicrophoneAuthorization microphoneAuthorization(VelunorPlatform::RecordingAccess access) noexcept;

// The microphone permission and the way to ask for it.
class MicrophonePermission {
 public:
  virtual ~MicrophonePermission() = default;
  virtual MicrophoneAuthorization status() = 0;
  virtual boost::asio::awaitable<MicrophoneAuthorization> request() = 0;
};

// The permission over the platform. Not bound to a thread: status() reads
// the platform directly, and request() suspends while the answer is pending
// and finishes on the executor of the coroutine that awaits it.
class SystemMicrophonePermission final : public MicrophonePermission {
 public:
  using Read = std::function<VelunorPlatform::RecordingAccess()>;
  using Ask = std::function<boost::asio::awaitable<void>()>;

  // Reads the sources' access; waits for a pending one to settle.
  explicit SystemMicrophonePermission(VelunorPlatform::SoundSources& sources);
  SystemMicrophonePermission(Read read, Ask ask) : read_(std::move(read)), ask_(std::move(ask)) {}

  MicrophoneAuthorization status() override;
  // Without waiting when the access is known already; else (pending, or no
  // server, which may have been started since) waits once and answers the
  // access read afresh.
  boost::asio::awaitable<MicrophoneAuthorization> request() override;

 private:
  Read read_;
  Ask ask_;
};

}  // namespace VelunorAgent

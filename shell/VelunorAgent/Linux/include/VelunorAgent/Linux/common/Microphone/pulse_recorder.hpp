#pragma once

#include <memory>
#include <string>

#include "VelunorAgent/Linux/common/Microphone/pulse_server.hpp"
#include "VelunorPlatform/Audio/record_stream.hpp"

namespace VelunorAgent::Linux {

// The sound server's record streams: the named source at its own rate and
// channel count, as 32-bit float samples in stretches of about 10 ms, told
// to the sink on the server connection's thread. Nothing waits for the
// server: every outcome, a source that is not there included, reaches the
// sink. A stream is never moved to another source: the source going away,
// or the server stopping, ends it as a source gone. Any thread.
class PulseRecorder final : public VelunorPlatform::SoundRecorder {
 public:
  static constexpr int bufferMilliseconds = 10;
  // How long a finished stream waits for the server to hand over what it
  // recorded until the finish.
  static constexpr int drainLimitMilliseconds = 1000;

  explicit PulseRecorder(PulseServer& server) : server_(&server) {}

  std::expected<std::unique_ptr<VelunorPlatform::RecordStream>, VelunorPlatform::RecordEnding> record(
      const std::string& source, std::shared_ptr<VelunorPlatform::RecordSink> sink) override;
  // The server stamps no stretch: the monotonic clock stands for its time.
  std::chrono::nanoseconds now() const override;

 private:
  PulseServer* server_;
};

}  // namespace VelunorAgent::Linux

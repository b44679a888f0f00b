#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace VelunorPlatform {
class MainQueue;
class SoundRecorder;
}  // namespace VelunorPlatform

namespace VelunorAgent::Linux {

class PulseClient;
class PulseRecorder;

// The sound server (PulseAudio, or PipeWire's PulseAudio server) as the
// microphone's classes share it: one connection at a time, made in the
// background and made afresh once the server dropped the last one. Nothing
// here waits for the server on the calling thread.
class PulseServer {
 public:
  // How long a connection, or a capture's start, may take before it counts
  // as failed.
  static constexpr int startLimitMilliseconds = 5000;

  // `address`: a server address as the client library takes it; none for
  // the environment's (PULSE_SERVER) or the user's own server.
  explicit PulseServer(VelunorPlatform::MainQueue& queue, std::optional<std::string> address = std::nullopt);
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  VelunorPlatform::MainQueue& queue() const noexcept { return *queue_; }
  // The current connection, a new one started when there is none or the
  // last one failed. Any thread.
  std::shared_ptr<PulseClient> client();
  // The connection made last (the first one started when there is none),
  // without starting another: what the server last answered.
  std::shared_ptr<PulseClient> current();
  // The server's record streams, as long as the server is there.
  VelunorPlatform::SoundRecorder& recorder() noexcept;

 private:
  VelunorPlatform::MainQueue* queue_;
  std::optional<std::string> address_;
  std::shared_ptr<PulseClient> client_;
  std::mutex lock_;
  std::unique_ptr<PulseRecorder> recorder_;
};

}  // namespace VelunorAgent::Linux

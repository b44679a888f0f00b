#include "VelunorAgent/Linux/common/Microphone/pulse_server.hpp"

#include "common/Microphone/pulse_client.hpp"
#include "VelunorAgent/Linux/common/Microphone/pulse_recorder.hpp"

namespace VelunorAgent::Linux {

PulseServer::PulseServer(VelunorPlatform::MainQueue& queue, std::optional<std::string> address)
    : queue_(&queue), address_(std::move(address)), recorder_(std::make_unique<PulseRecorder>(*this)) {}

PulseServer::~PulseServer() = default;

VelunorPlatform::SoundRecorder& PulseServer::recorder() noexcept { return *recorder_; }

std::shared_ptr<PulseClient> PulseServer::client() {
  std::lock_guard hold(lock_);
  if (!client_ || client_->hasEnded()) client_ = PulseClient::connect(address_, startLimitMilliseconds);
  return client_;
}

std::shared_ptr<PulseClient> PulseServer::current() {
  std::lock_guard hold(lock_);
  if (!client_) client_ = PulseClient::connect(address_, startLimitMilliseconds);
  return client_;
}

}  // namespace VelunorAgent::Linux

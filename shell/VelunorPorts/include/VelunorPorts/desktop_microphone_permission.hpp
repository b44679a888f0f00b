#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <memory>

#include "VelunorAgent/Microphone/microphone_permission.hpp"
#include "VelunorCore/generated/audio_ports_objects.hpp"

namespace VelunorPorts {

// The microphone permission over the shell's permission service. The status
// is read on the calling thread; a request starts a task of its own on the
// pool and returns at once, and the task answers the reply exactly once
// with what the system then reports. No core thread waits for the prompt.
class DesktopMicrophonePermission final : public VelunorCore::MicrophonePermission {
 public:
  DesktopMicrophonePermission(std::shared_ptr<VelunorAgent::MicrophonePermission> permission,
                              boost::asio::any_io_executor pool)
      : permission_(std::move(permission)), pool_(std::move(pool)) {}

  VelunorCore::MicrophoneAuthorization status() override { return permission_->status(); }
  void request(const std::shared_ptr<VelunorCore::MicrophoneRequestReply>& reply) override;

 private:
  std::shared_ptr<VelunorAgent::MicrophonePermission> permission_;
  boost::asio::any_io_executor pool_;
};

}  // namespace VelunorPorts

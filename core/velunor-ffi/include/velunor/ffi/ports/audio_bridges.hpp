#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "velunor/audio/capture/port.hpp"
#include "velunor/audio/microphone/inputs.hpp"
#include "velunor/audio/microphone/permission.hpp"
#include "velunor/features/setup/ports.hpp"
#include "velunor/ffi/generated/audio_ports.hpp"
#include "velunor/ffi/ports/answer.hpp"

// The shell's microphone, capture clock, permission and input list as the
// audio pipeline's ports. Each call goes to the shell on the calling thread;
// the core's sinks and listeners go to the shell wrapped in a new boundary
// object each time.
namespace velunor::ffi::ports {

using audio::microphone::MicrophoneAuthorization;

// The shell's answer to a microphone prompt. Prints its type name and
// whether it was answered.
class MicrophoneRequestReply final : public generated::MicrophoneRequestReply {
 public:
  using Value = MicrophoneAuthorization;
  explicit MicrophoneRequestReply(async::oneshot::Sender<Value> sender) : answer_(std::move(sender)) {}
  void finish(const MicrophoneAuthorization& status) override;
  bool is_cancelled() override;
  friend std::ostream& operator<<(std::ostream& out, const MicrophoneRequestReply& reply);

 private:
  Answer<Value> answer_;
};

// Failures of prepare and open pass through as the shell gave them.
class MicBridge final : public audio::capture::MicCapture {
 public:
  explicit MicBridge(std::shared_ptr<generated::MicCapture> shell) : shell_(std::move(shell)) {}

  std::string debug_form() const override { return "MicBridge"; }
  std::expected<void, audio::capture::AudioCaptureFailure> prepare(
      const audio::microphone::MicrophoneInputId& input) override;
  bool is_prepared(const audio::microphone::MicrophoneInputId& input) override;
  std::expected<void, audio::capture::AudioCaptureFailure> open(
      const audio::microphone::MicrophoneInputId& input, std::shared_ptr<audio::capture::CaptureSink> sink) override;
  void close(std::optional<audio::capture::CaptureDrain> drain) override;

 private:
  std::shared_ptr<generated::MicCapture> shell_;
};

// A reading that is no time (not finite, negative or beyond the range) is a
// shell that broke the clock's promise: the process stops, naming the clock.
class ClockBridge final : public audio::capture::CaptureClock {
 public:
  explicit ClockBridge(std::shared_ptr<generated::CaptureClock> shell) : shell_(std::move(shell)) {}

  std::string debug_form() const override { return "ClockBridge"; }
  audio::Duration now() override;

 private:
  std::shared_ptr<generated::CaptureClock> shell_;
};

// Also the setup flow's microphone prompt.
class PermissionBridge final : public audio::microphone::MicrophonePermission,
                               public features::setup::MicrophoneRequest {
 public:
  explicit PermissionBridge(std::shared_ptr<generated::MicrophonePermission> shell) : shell_(std::move(shell)) {}

  std::string debug_form() const override { return "PermissionBridge"; }
  MicrophoneAuthorization status() override;
  // Asks the shell to prompt and waits for the reply with no limit of its
  // own; a reply released unanswered gives the status at that moment.
  boost::asio::awaitable<MicrophoneAuthorization> request() const override;

 private:
  std::shared_ptr<generated::MicrophonePermission> shell_;
};

// An input whose identifier is no usable one is left out, and a system
// default so named is absent; names are taken as they are.
class InputsBridge final : public audio::microphone::MicrophoneInputs {
 public:
  explicit InputsBridge(std::shared_ptr<generated::MicrophoneInputs> shell) : shell_(std::move(shell)) {}

  std::string debug_form() const override { return "InputsBridge"; }
  audio::microphone::MicrophoneInputList available() override;
  void start(std::shared_ptr<audio::microphone::InputsListener> listener) override;
  void stop() override;

 private:
  std::shared_ptr<generated::MicrophoneInputs> shell_;
};

}  // namespace velunor::ffi::ports

#include "velunor/ffi/ports/audio_bridges.hpp"

#include <string>
#include <utility>
#include <vector>

#include "ports/asked_reply.hpp"
#include "velunor/async/stop_process.hpp"
#include "velunor/ffi/ports/capture_sink.hpp"
#include "velunor/ffi/ports/inputs_listener.hpp"

namespace velunor::ffi::ports {

using audio::capture::AudioCaptureFailure;
using audio::microphone::MicrophoneInput;
using audio::microphone::MicrophoneInputId;
using audio::microphone::MicrophoneInputList;

namespace {

std::expected<void, AudioCaptureFailure> succeeded_unless(std::optional<AudioCaptureFailure> failure) {
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

}  // namespace

void MicrophoneRequestReply::finish(const MicrophoneAuthorization& status) { answer_.send(status); }
bool MicrophoneRequestReply::is_cancelled() { return answer_.is_cancelled(); }
std::ostream& operator<<(std::ostream& out, const MicrophoneRequestReply& reply) {
  return out << "MicrophoneRequestReply { answered: " << (reply.answer_.is_answered() ? "true" : "false") << " }";
}

std::expected<void, AudioCaptureFailure> MicBridge::prepare(const MicrophoneInputId& input) {
  return succeeded_unless(shell_->prepare(input.value));
}

bool MicBridge::is_prepared(const MicrophoneInputId& input) { return shell_->is_prepared(input.value); }

std::expected<void, AudioCaptureFailure> MicBridge::open(const MicrophoneInputId& input,
                                                         std::shared_ptr<audio::capture::CaptureSink> sink) {
  return succeeded_unless(shell_->open_input(input.value, std::make_shared<CaptureSink>(std::move(sink))));
}

void MicBridge::close(std::optional<audio::capture::CaptureDrain> drain) {
  std::optional<std::shared_ptr<CaptureDrain>> drained;
  if (drain) drained = std::make_shared<CaptureDrain>(std::move(*drain));
  shell_->close(drained);
}

audio::Duration ClockBridge::now() {
  const double seconds = shell_->now();
  const auto now = audio::Duration::from_seconds(seconds);
  if (!now) {
    async::stop_process("CaptureClock.now answered " + std::to_string(seconds) +
                        " seconds, which is no time on the capture clock");
  }
  return *now;
}

MicrophoneAuthorization PermissionBridge::status() { return shell_->status(); }

boost::asio::awaitable<MicrophoneAuthorization> PermissionBridge::request() const {
  auto answer = co_await asked_reply<MicrophoneRequestReply>(
      [this](const std::shared_ptr<MicrophoneRequestReply>& reply) { shell_->request(reply); });
  if (answer) co_return *answer;
  co_return shell_->status();
}

MicrophoneInputList InputsBridge::available() {
  auto reported = shell_->available();
  std::vector<MicrophoneInput> kept;
  kept.reserve(reported.inputs().size());
  for (const auto& input : reported.inputs()) {
    if (MicrophoneInputId::checked(input.id.value)) kept.push_back(input);
  }
  std::optional<MicrophoneInputId> system_default;
  if (reported.system_default()) system_default = MicrophoneInputId::checked(reported.system_default()->value);
  return MicrophoneInputList::create(std::move(kept), std::move(system_default));
}

void InputsBridge::start(std::shared_ptr<audio::microphone::InputsListener> listener) {
  shell_->start(std::make_shared<InputsListener>(std::move(listener)));
}

void InputsBridge::stop() { shell_->stop(); }

}  // namespace velunor::ffi::ports

#include "velunor/ffi/ports/session_bridges.hpp"

#include <utility>

#include "velunor/ffi/ports/session_listeners.hpp"

namespace velunor::ffi::ports {

void TriggerBridge::start(std::shared_ptr<session::TriggerListener> listener) {
  shell_->start(std::make_shared<TriggerListener>(std::move(listener)));
}

void TriggerBridge::stop() { shell_->stop(); }

void DisruptionsBridge::start(std::shared_ptr<session::ports::DisruptionListener> listener) {
  shell_->start(std::make_shared<DisruptionListener>(std::move(listener)));
}

void DisruptionsBridge::stop() { shell_->stop(); }

std::optional<audio::microphone::MicrophoneInputId> PrefsBridge::microphone_input() {
  const auto chosen = shell_->microphone_input();
  if (!chosen) return std::nullopt;
  return audio::microphone::MicrophoneInputId::checked(*chosen);
}

bool PrefsBridge::microphone_fallback() { return shell_->microphone_fallback(); }

bool PrefsBridge::clipboard_fallback_consent() { return shell_->clipboard_fallback_consent(); }

bool CopyingBridge::copy(const std::string& text) { return shell_->copy(text); }

void PracticeBridge::progress(session::practice::PracticeProgress progress) { shell_->progress(progress); }

}  // namespace velunor::ffi::ports

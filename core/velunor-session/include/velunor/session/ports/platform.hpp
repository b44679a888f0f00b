#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "velunor/audio/microphone/input.hpp"
#include "velunor/audio/uplink/uplink.hpp"
#include "velunor/session/ports/system_disruption.hpp"

// The shell's smaller ports of the dictation session and the defaults used
// when the shell gives none.
namespace velunor::session::ports {

// The user's local choices that the session reads at each hold.
class LocalPrefs {
 public:
  virtual ~LocalPrefs() = default;
  virtual std::string debug() const = 0;
  // None: the system's default input.
  virtual std::optional<audio::microphone::MicrophoneInputId> microphone_input() = 0;
  // Whether another input may stand in for a chosen one that is missing.
  virtual bool microphone_fallback() = 0;
  virtual bool clipboard_fallback_consent() = 0;
};

class DefaultPrefs final : public LocalPrefs {
 public:
  std::string debug() const override { return "DefaultPrefs"; }
  std::optional<audio::microphone::MicrophoneInputId> microphone_input() override { return std::nullopt; }
  bool microphone_fallback() override { return true; }
  bool clipboard_fallback_consent() override { return false; }
};

// Handed to the shell's disruption port; reports through one callback.
class DisruptionListener {
 public:
  using Callback = std::function<void(SystemDisruption)>;
  explicit DisruptionListener(Callback callback) : callback_(std::move(callback)) {}
  void disrupted(SystemDisruption disruption) const {
    if (callback_) callback_(disruption);
  }

 private:
  Callback callback_;
};

class SystemDisruptions {
 public:
  virtual ~SystemDisruptions() = default;
  virtual std::string debug() const = 0;
  virtual void start(std::shared_ptr<DisruptionListener> listener) = 0;
  virtual void stop() = 0;
};

// Never reports: the listener is released at once.
class NoDisruptions final : public SystemDisruptions {
 public:
  std::string debug() const override { return "NoDisruptions"; }
  void start(std::shared_ptr<DisruptionListener>) override {}
  void stop() override {}
};

// Told each attempt's new audio uplink right after it is created.
class UplinkWatch {
 public:
  virtual ~UplinkWatch() = default;
  virtual std::string debug() const = 0;
  virtual void made(std::shared_ptr<audio::uplink::AudioUplink> uplink) = 0;
};

}  // namespace velunor::session::ports

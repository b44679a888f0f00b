#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "velunor/audio/level/level_meter.hpp"
#include "velunor/features/microphone/microphone_choice.hpp"
#include "velunor/ffi/generated/microphone_ports.hpp"

// The shell's level meter and chosen input as the microphone list's ports.
// Each call goes to the shell on the calling thread and waits for it.
namespace velunor::ffi::screens {

// Each start hands the shell a new LevelSink over the run's input.
class MeterBridge final : public audio::level::LevelMeter {
 public:
  explicit MeterBridge(std::shared_ptr<generated::LevelMeter> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "MeterBridge"; }

  std::expected<void, audio::microphone::MicrophoneInputFailure> start(
      const audio::microphone::MicrophoneInputId& input, std::shared_ptr<audio::level::MeterInput> meter) override;
  void stop() override { shell_->stop(); }

 private:
  std::shared_ptr<generated::LevelMeter> shell_;
};

// A chosen input whose identifier is no usable one means the system default.
class ChoiceBridge final : public features::microphone::MicrophoneChoice {
 public:
  explicit ChoiceBridge(std::shared_ptr<generated::MicrophoneChoice> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "ChoiceBridge"; }

  std::optional<audio::microphone::MicrophoneInputId> chosen() override;
  bool switch_back() override { return shell_->switch_back(); }
  void choose(std::optional<audio::microphone::MicrophoneInputId> input) override;

 private:
  std::shared_ptr<generated::MicrophoneChoice> shell_;
};

}  // namespace velunor::ffi::screens

#pragma once

#include <expected>
#include <memory>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/audio/level/level_meter.hpp"
#include "velunor/audio/microphone/input.hpp"
#include "velunor/audio/microphone/input_failure.hpp"
#include "velunor/audio/microphone/permission.hpp"
#include "velunor/features/microphone/meter/meter_events.hpp"

namespace velunor::features::microphone::meter {

// Runs at most one metering run at a time over the shell's level meter. Each
// run gets a fresh MeterInput, which the shell feeds, and a task on the
// runtime that forwards the run's levels to its events while the run is
// live. Both calls block on the shell's ports, so they are made only from a
// blocking job; they hold the run mutex while they call the shell, so a start
// and the retiring of a run that ended never interleave.
class MeterController {
 public:
  MeterController(async::RuntimeHandle runtime, std::shared_ptr<audio::level::LevelMeter> meter,
                  std::shared_ptr<audio::microphone::MicrophonePermission> permission);
  MeterController(const MeterController&) = delete;
  MeterController& operator=(const MeterController&) = delete;

  // Stops the current run first (the shell sees its stop before the new
  // start); then, with the permission granted, starts the shell's meter on
  // `input`. Refused permission is NotAuthorized with the answer, and the
  // shell's meter is not asked; the shell's own refusal comes back as it
  // gave it.
  std::expected<void, audio::microphone::MicrophoneInputFailure> start(
      const audio::microphone::MicrophoneInputId& input, std::shared_ptr<MeterEvents> events);
  // Stops the current run, if any; its events are told nothing more.
  void stop();

  struct Shared;

 private:
  async::RuntimeHandle runtime_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<audio::microphone::MicrophonePermission> permission_;
};

}  // namespace velunor::features::microphone::meter

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velunor/audio/microphone/input.hpp"
#include "velunor/audio/microphone/inputs_listener.hpp"

namespace velunor::audio::microphone {

// The available inputs in display order (built-in first, then by name and
// id in byte order), no two with one id, and the system default if it is
// one of them.
class MicrophoneInputList {
 public:
  MicrophoneInputList() = default;

  // The first input reported with an id wins; a default that names no kept
  // input is dropped.
  static MicrophoneInputList create(std::vector<MicrophoneInput> reported,
                                    std::optional<MicrophoneInputId> system_default);

  const std::vector<MicrophoneInput>& inputs() const noexcept { return inputs_; }
  const std::optional<MicrophoneInputId>& system_default() const noexcept { return system_default_; }
  // The input with this id, if any.
  const MicrophoneInput* input(const MicrophoneInputId& id) const noexcept;

  friend bool operator==(const MicrophoneInputList&, const MicrophoneInputList&) = default;

 private:
  std::vector<MicrophoneInput> inputs_;
  std::optional<MicrophoneInputId> system_default_;
};

// Port (implemented by the shell): the platform's inputs and their changes.
class MicrophoneInputs {
 public:
  virtual ~MicrophoneInputs() = default;
  virtual std::string debug_form() const = 0;
  virtual MicrophoneInputList available() = 0;
  // Begins calling the listener's `changed` whenever the input list changes.
  virtual void start(std::shared_ptr<InputsListener> listener) = 0;
  virtual void stop() = 0;
};

}  // namespace velunor::audio::microphone

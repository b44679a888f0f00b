#pragma once

#include <memory>

namespace velunor::audio::microphone {
class InputsListener;
}

namespace velunor::ffi::ports {

// The boundary's face of the pipeline's listener for input-list changes,
// handed to the shell with each start.
class InputsListener {
 public:
  explicit InputsListener(std::shared_ptr<audio::microphone::InputsListener> listener) noexcept
      : listener_(std::move(listener)) {}
  void changed();

 private:
  std::shared_ptr<audio::microphone::InputsListener> listener_;
};

}  // namespace velunor::ffi::ports

#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "velunor/audio/microphone/inputs.hpp"

namespace velunor::session::testing {

// The shell's microphone list held in memory: one built-in input until the
// test sets another list; counts the starts and stops of its listener.
class FakeInputs final : public audio::microphone::MicrophoneInputs {
 public:
  std::string debug_form() const override { return "FakeInputs"; }
  audio::microphone::MicrophoneInputList available() override {
    const std::lock_guard lock(mutex_);
    return list_;
  }
  void start(std::shared_ptr<audio::microphone::InputsListener> listener) override {
    const std::lock_guard lock(mutex_);
    ++starts_;
    listener_ = std::move(listener);
  }
  void stop() override {
    const std::lock_guard lock(mutex_);
    ++stops_;
    listener_.reset();
  }
  void set(std::vector<audio::microphone::MicrophoneInput> inputs) {
    std::shared_ptr<audio::microphone::InputsListener> listener;
    {
      const std::lock_guard lock(mutex_);
      list_ = audio::microphone::MicrophoneInputList::create(std::move(inputs), std::nullopt);
      listener = listener_;
    }
    if (listener) listener->changed();
  }
  int starts() const {
    const std::lock_guard lock(mutex_);
    return starts_;
  }
  int stops() const {
    const std::lock_guard lock(mutex_);
    return stops_;
  }

 private:
  mutable std::mutex mutex_;
  audio::microphone::MicrophoneInputList list_ = audio::microphone::MicrophoneInputList::create(
      {audio::microphone::MicrophoneInput{{"built-in"}, "Built-in Microphone", true}}, std::nullopt);
  std::shared_ptr<audio::microphone::InputsListener> listener_;
  int starts_ = 0;
  int stops_ = 0;
};

}  // namespace velunor::session::testing

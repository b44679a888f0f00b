#pragma once

#include <future>
#include <memory>
#include <string>
#include <utility>

#include "velunor/features/keyboard/keyboard_host.hpp"
#include "velunor/features/keyboard/keyboard_ports.hpp"
#include "velunor/ffi/generated/keyboard_screen_ports.hpp"
#include "velunor/session/session/handle.hpp"

// The extension's keyboard ports, and the session's out-of-time hook, as the
// keyboard's own. Each call goes to the extension on the calling thread (a
// job of the keyboard's port queue or its pump) and waits for it; a failure
// the extension raises stops the process in the proxy, since these ports
// declare none.
namespace velunor::ffi::screens::keyboard {

// Over the extension's stored choices or the core's own device preferences,
// whichever object the extension handed over.
class ChoicesBridge final : public features::keyboard::host::KeyboardLocal {
 public:
  explicit ChoicesBridge(std::shared_ptr<generated::KeyboardChoices> choices) : choices_(std::move(choices)) {}
  std::string debug_form() const override { return "ChoicesBridge"; }

  features::keyboard::KeyboardLocalValues read() override { return choices_->read(); }
  void count_dictation() override { choices_->count_dictation(); }

 private:
  std::shared_ptr<generated::KeyboardChoices> choices_;
};

class PressesBridge final : public features::keyboard::host::KeyboardPresses {
 public:
  explicit PressesBridge(std::shared_ptr<generated::KeyboardPresses> presses) : presses_(std::move(presses)) {}
  std::string debug_form() const override { return "PressesBridge"; }

  void began(features::keyboard::KeyboardPress press) override { presses_->began(press); }

 private:
  std::shared_ptr<generated::KeyboardPresses> presses_;
};

class FinishTimeBridge final : public features::keyboard::host::KeyboardFinishTime {
 public:
  explicit FinishTimeBridge(std::shared_ptr<generated::KeyboardFinishTime> time) : time_(std::move(time)) {}
  std::string debug_form() const override { return "FinishTimeBridge"; }

  void hold(std::shared_ptr<features::keyboard::host::KeyboardFinishExpiry> expiry) override { time_->hold(expiry); }
  void release() override { time_->release(); }

 private:
  std::shared_ptr<generated::KeyboardFinishTime> time_;
};

// The session winds up a dictation whose extension is about to be stopped.
class OutOfTimeBridge final : public features::keyboard::host::KeyboardOutOfTime {
 public:
  explicit OutOfTimeBridge(session::VelunorSession session) : session_(std::move(session)) {}
  std::string debug_form() const override { return "OutOfTimeBridge"; }

  void out_of_time(std::shared_ptr<std::promise<void>> done) override { session_.out_of_time(std::move(done)); }

 private:
  session::VelunorSession session_;
};

}  // namespace velunor::ffi::screens::keyboard

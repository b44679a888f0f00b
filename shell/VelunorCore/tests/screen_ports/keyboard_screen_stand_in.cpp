#include "screen_ports/keyboard_screen_stand_in.hpp"

#include "ports/told_changes.hpp"

#include <utility>

namespace VelunorCore::testing {

KeyboardLocalValues MemoryKeyboardChoices::read() {
  const std::lock_guard lock(mutex_);
  return values_;
}

void MemoryKeyboardChoices::countDictation() {
  {
    const std::lock_guard lock(mutex_);
    ++values_.dictations;
  }
  tellChange();
}

KeyboardLocalValues MemoryKeyboardChoices::values() const {
  const std::lock_guard lock(mutex_);
  return values_;
}

void PressRecorder::began(const KeyboardPress& press) {
  {
    const std::lock_guard lock(mutex_);
    presses_.push_back(Began{press, std::this_thread::get_id()});
  }
  tellChange();
}

std::vector<PressRecorder::Began> PressRecorder::presses() const {
  const std::lock_guard lock(mutex_);
  return presses_;
}

void StandInFinishTime::hold(const std::shared_ptr<KeyboardFinishExpiry>& expiry) {
  {
    const std::lock_guard lock(mutex_);
    calls_.emplace_back("hold");
    held_ = expiry;
  }
  tellChange();
}

void StandInFinishTime::release() {
  std::shared_ptr<KeyboardFinishExpiry> released;
  {
    const std::lock_guard lock(mutex_);
    calls_.emplace_back("release");
    released = std::exchange(held_, nullptr);
  }
  tellChange();
}

std::vector<std::string> StandInFinishTime::calls() const {
  const std::lock_guard lock(mutex_);
  return calls_;
}

bool StandInFinishTime::runOut() {
  std::shared_ptr<KeyboardFinishExpiry> expiry;
  {
    const std::lock_guard lock(mutex_);
    expiry = std::exchange(held_, nullptr);
  }
  if (!expiry) return false;
  // The core may keep the caller until its session has wound up.
  std::thread off([expiry = std::move(expiry)] { expiry->expired(); });
  off.join();
  return true;
}

}  // namespace VelunorCore::testing

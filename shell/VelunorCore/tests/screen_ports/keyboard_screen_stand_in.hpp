#pragma once

// A phone keyboard extension's side of its keyboard screen, as the tests
// stand in for it: its local values kept in memory with their dictation
// count, a recorder of the presses the core reports, and a finish time the
// core holds and releases, which a test lets run out from a thread of its
// own. Each is called on the screen's port queue, answers there and then
// tells the test's waits (`tellChange`).

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/keyboard_screen_ports_objects.hpp"

namespace VelunorCore::testing {

class MemoryKeyboardChoices final : public KeyboardChoices {
 public:
  explicit MemoryKeyboardChoices(KeyboardLocalValues values) : values_(values) {}
  KeyboardLocalValues read() override;
  void countDictation() override;
  KeyboardLocalValues values() const;

 private:
  mutable std::mutex mutex_;
  KeyboardLocalValues values_;
};

class PressRecorder final : public KeyboardPresses {
 public:
  struct Began {
    KeyboardPress press;
    std::thread::id thread;
  };
  void began(const KeyboardPress& press) override;
  std::vector<Began> presses() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Began> presses_;
};

class StandInFinishTime final : public KeyboardFinishTime {
 public:
  void hold(const std::shared_ptr<KeyboardFinishExpiry>& expiry) override;
  void release() override;

  // "hold" and "release", in the order the core called them.
  std::vector<std::string> calls() const;
  // The time held runs out: `expired` is called on a thread of its own,
  // which this waits for. False when nothing is held.
  bool runOut();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::shared_ptr<KeyboardFinishExpiry> held_;
};

}  // namespace VelunorCore::testing

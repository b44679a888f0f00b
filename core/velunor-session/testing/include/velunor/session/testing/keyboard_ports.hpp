#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "velunor/async/safety_limit.hpp"
#include "velunor/session/keyboard/ports.hpp"

// The keyboard extension's side of a keyboard dictation, for tests: an
// observer that keeps what it is told and on which thread, a footprint that
// answers from a script, and a diagnostics switch.
namespace velunor::session::testing {

class RecordingKeyboardObserver final : public keyboard::KeyboardDictationObserver {
 public:
  // Only so that a broken test ends; a passing one never waits this long.
  static constexpr std::chrono::seconds safety_limit = ::velunor::async::test_safety_limit;

  struct Told {
    keyboard::KeyboardDictationEvent event;
    std::thread::id thread;
  };

  void event(keyboard::KeyboardDictationEvent event) override;

  // Waits until at least `count` events came; false after the safety limit.
  bool wait_for(std::size_t count) const;
  std::vector<Told> told() const;
  std::vector<keyboard::KeyboardDictationEvent> events() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Told> told_;
};

// Readings in order, then none; counts how often it was read.
class ScriptedFootprint final : public keyboard::KeyboardFootprint {
 public:
  explicit ScriptedFootprint(std::vector<std::optional<std::uint32_t>> readings = {});
  std::optional<std::uint32_t> current_mb() override;
  std::size_t reads() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::optional<std::uint32_t>> readings_;
  std::size_t reads_ = 0;
};

class SwitchableDiagnostics final : public keyboard::KeyboardDiagnosticsSource {
 public:
  bool enabled() override { return on.load(); }
  std::atomic<bool> on{false};
};

// "started", "writing", "text:<text>", "failed:<n>", "refused:noKey" or
// "refused:remoteOff:<s>", for messages and comparisons.
std::string shown(const keyboard::KeyboardDictationEvent& event);
std::vector<std::string> shown(const std::vector<keyboard::KeyboardDictationEvent>& events);

}  // namespace velunor::session::testing

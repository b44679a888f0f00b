#pragma once

#include <memory>
#include <mutex>

#include "velunor/features/bar/host/bar_ports.hpp"

namespace velunor::features::bar::host {

// Lets microphone levels through to the shell only while the bar listens.
// Its mutex is held while the shell's `level` runs, so a level can never
// reach the shell after the 0.0 that closed the gate; nothing else is taken
// under it.
class LevelGate {
 public:
  // Closed.
  explicit LevelGate(std::shared_ptr<LevelObserver> port) : port_(std::move(port)) {}
  LevelGate(const LevelGate&) = delete;
  LevelGate& operator=(const LevelGate&) = delete;

  // Passes the level on when the gate is open; drops it otherwise.
  void level(float value);
  // Opens or closes the gate; closing an open gate sends one 0.0, so the
  // meter falls to silence.
  void set_open(bool open);

 private:
  std::mutex mutex_;
  bool open_ = false;
  const std::shared_ptr<LevelObserver> port_;
};

}  // namespace velunor::features::bar::host

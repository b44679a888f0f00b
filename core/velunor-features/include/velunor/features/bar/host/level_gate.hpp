#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "velunor/features/bar/host/bar_ports.hpp"

namespace velunor::features::bar::host {

// Lets microphone levels through to the shell only while its screen wants
// them: the bar while it listens, the microphone list for the one meter run
// it accepted, named by its generation (the bar's is always 0). Its mutex is
// held while the shell's `level` runs, so a level can never reach the shell
// after the 0.0 that closed the gate, nor a level of an older run after the
// gate moved on; nothing else is taken under it, and the shell's observer
// must not call back into the gate.
class LevelGate {
 public:
  // Closed, generation 0.
  explicit LevelGate(std::shared_ptr<LevelObserver> port) : port_(std::move(port)) {}
  LevelGate(const LevelGate&) = delete;
  LevelGate& operator=(const LevelGate&) = delete;

  // Passes the level on when the gate is open for `generation`; drops it
  // otherwise.
  void level(float value, std::uint64_t generation = 0);
  // Opens or closes the gate for `generation`; closing an open gate sends
  // one 0.0, so the meter falls to silence.
  void set(bool open, std::uint64_t generation);
  void set_open(bool open) { set(open, 0); }

 private:
  std::mutex mutex_;
  bool open_ = false;
  std::uint64_t generation_ = 0;
  const std::shared_ptr<LevelObserver> port_;
};

}  // namespace velunor::features::bar::host

#pragma once

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <variant>

#include "velunor/async/mpsc.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/features/bar/bar_input.hpp"
#include "velunor/features/bar/host/level_gate.hpp"

namespace velunor::features::bar::host {

// What travels through the bar's pump: an input to be stamped, or a drain
// marker answered once every port call queued before it has run.
struct Pumped {
  struct Drain {
    async::oneshot::Sender<std::monostate> reply;
  };
  std::variant<BarInput, Drain> value;
};

// The session's route into the bar, usable from any thread. Every copy keeps
// the pump open; sending never blocks.
class BarLink {
 public:
  BarLink(async::mpsc::UnboundedSender<Pumped> pump, std::shared_ptr<LevelGate> gate) noexcept
      : pump_(std::move(pump)), gate_(std::move(gate)) {}

  // Queues the input behind everything sent before it; once the pump has
  // ended the input is destroyed at once.
  void send(BarInput input) const;
  // Straight to the shell's level observer while the bar listens: no model,
  // no board.
  void level(float value) const { gate_->level(value); }
  // Completes once every input sent before it was reduced and every port
  // call it caused has run; at once when the pump has ended.
  boost::asio::awaitable<void> drained() const;

 private:
  async::mpsc::UnboundedSender<Pumped> pump_;
  std::shared_ptr<LevelGate> gate_;
};

}  // namespace velunor::features::bar::host

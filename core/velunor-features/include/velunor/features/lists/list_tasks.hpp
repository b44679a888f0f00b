#pragma once

#include <memory>
#include <optional>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/task.hpp"
#include "velunor/features/links/links.hpp"
#include "velunor/features/lists/list_messages.hpp"
#include "velunor/features/ports/screen_ports.hpp"

namespace velunor::features::lists {

// What a listing pane runs the same way as every other: it keeps the list
// read, the count and the search delay, the only tasks that can be aborted
// (a new one of a kind replaces the kept handle without aborting it, since
// the model cancels the running one first), and opens the shell's
// destinations and the account page. The navigator and the link opener reach
// the shell's main thread synchronously, so they are called on the blocking
// pool, never on the host task.
class ListTasks {
 public:
  // `clock` times the search delay; none for a pane without a search.
  ListTasks(async::RuntimeHandle runtime, std::shared_ptr<const async::ClientClock> clock, ports::ScreenPorts ports,
            links::Links links);

  const async::RuntimeHandle& runtime() const noexcept { return runtime_; }
  const std::shared_ptr<const async::ClientClock>& clock() const noexcept { return clock_; }

  void run(CancelRead effect);
  void run(CancelSearchDelay effect);
  void run(CancelCount effect);
  void run(const Navigate& effect);
  void run(OpenAccountPage effect);

  std::optional<async::JoinHandle<void>> read;
  std::optional<async::JoinHandle<void>> delay;
  std::optional<async::JoinHandle<void>> count;

 private:
  async::RuntimeHandle runtime_;
  std::shared_ptr<const async::ClientClock> clock_;
  ports::ScreenPorts ports_;
  links::Links links_;
};

}  // namespace velunor::features::lists

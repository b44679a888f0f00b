#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "velunor/features/context/app_context.hpp"
#include "velunor/features/screen/board.hpp"
#include "velunor/features/screen/inbox.hpp"
#include "velunor/features/screen/screen.hpp"
#include "velunor/features/screen/state_observer.hpp"

namespace velunor::features::screen {

// The owner's handle to one running screen: its inbox and its board. Every
// call may come from any thread. Dropping the host does not stop the screen:
// its task ends once no inbox copy is left (effects, jobs and follow tasks
// hold copies), or when the runtime shuts down; a board still held answers
// as before and is never published again.
template <Screen S>
class ScreenHost {
 public:
  using Input = typename S::Input;
  using State = typename S::State;

  // Derives the initial state (revision 1) on this thread from the
  // subscription's current facts, then starts the screen's task on `runtime`.
  // Defined in host_task.hpp, which only the code that spawns includes.
  static ScreenHost spawn(const async::RuntimeHandle& runtime, S screen, context::ContextSubscription subscription);

  State state() const { return board_->state(); }
  std::uint64_t revision() const { return board_->revision(); }
  // Registers `observer` for good and tells it the current revision at once,
  // on this thread.
  void observe(std::shared_ptr<StateObserver> observer) const { board_->observe(std::move(observer)); }

  void send(Input input) const { inbox_.send(std::move(input)); }
  const Inbox<Input>& inbox() const noexcept { return inbox_; }

 private:
  ScreenHost(Inbox<Input> inbox, std::shared_ptr<Board<State>> board)
      : inbox_(std::move(inbox)), board_(std::move(board)) {}

  Inbox<Input> inbox_;
  std::shared_ptr<Board<State>> board_;
};

}  // namespace velunor::features::screen

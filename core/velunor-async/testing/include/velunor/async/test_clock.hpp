#pragma once

#include <cstdint>
#include <memory>

#include "velunor/async/client_clock.hpp"

namespace velunor::async {

// A clock that moves only when a harness advances it. Copies share one clock.
class TestClock final : public ClientClock {
 public:
  // At time zero with no sleepers.
  TestClock();

  Duration now() const override;
  // Registers on its first poll (taking the next ticket even when it does not
  // wait): a sleep that ends at or before now completes at once; any other
  // waits until an advance reaches its deadline. Abandoning the wait removes
  // its registration. A deadline past the largest duration is never reached.
  boost::asio::awaitable<void> sleep(Duration duration) const override;
  // Moves now forward (stopping at the largest duration) and wakes every
  // sleeper that became due. The woken tasks run later on their own executors,
  // never inside this call.
  void advance(Duration by) const;
  // As advance, then blocks until the task of every sleeper woken so far has
  // resumed (or let go of its wait), so that what a due timer sets going has
  // begun when it returns; how many sleepers this call woke. For a test's own
  // thread, never for a task on an executor the sleepers need.
  std::uint32_t advance_and_settle(Duration by) const;
  // Whether a registered sleeper has a deadline some advance reaches.
  bool has_reachable_sleeper() const;
  // Whether a registered sleeper waits for exactly `deadline`.
  bool has_sleeper_until(Duration deadline) const;
  // Registered sleepers, saturating at the largest 32-bit count.
  std::uint32_t pending_sleepers() const;
  // Blocks the calling thread until at least `count` sleepers are registered,
  // woken by each registration rather than by polling. For a test's own
  // thread, never for a task on an executor the sleepers need.
  void wait_for_sleepers(std::uint32_t count = 1) const;
  // Blocks the calling thread until a sleeper waits for exactly `deadline`,
  // so that a test moves the clock only once the timer it means is armed.
  // The same thread rules as wait_for_sleepers.
  void wait_for_sleeper_until(Duration deadline) const;
  // TestClock { current: <duration>, ticket: <n>, sleepers: {<ticket>: <deadline>, ...} }
  void write_debug(std::ostream& out) const override;

  struct State;

 private:
  std::uint32_t wake_due(Duration by) const;

  std::shared_ptr<State> state_;
};

}  // namespace velunor::async

#include "velunor/async/test_clock.hpp"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <variant>
#include <vector>

#include "velunor/async/changes.hpp"
#include "velunor/async/oneshot.hpp"

namespace velunor::async {

struct TestClock::State {
  struct Entry {
    std::optional<Duration> deadline;  // absent: past the largest duration, never due
    std::optional<oneshot::Sender<std::monostate>> waker;
  };

  mutable std::mutex mutex;
  // Signalled on every registration, for wait_for_sleepers.
  std::condition_variable registered;
  // Signalled when the last woken sleeper has resumed, for advance_and_settle.
  std::condition_variable settled;
  Duration current;
  std::uint64_t ticket = 0;
  std::map<std::uint64_t, Entry> sleepers;
  // Sleepers an advance took out of the map whose tasks have not yet resumed.
  std::uint64_t woken = 0;

  // Removes a sleeper's entry if it is still there; the waker is dropped
  // outside the lock. An entry already gone was taken by an advance: its
  // task has now resumed (or let go of its wait).
  void release(std::uint64_t ticket_number) {
    std::optional<Entry> removed;
    bool last_woken = false;
    {
      std::lock_guard lock(mutex);
      if (auto it = sleepers.find(ticket_number); it != sleepers.end()) {
        removed = std::move(it->second);
        sleepers.erase(it);
      } else {
        last_woken = --woken == 0;
      }
    }
    if (last_woken) settled.notify_all();
  }
};

namespace {

// The registration of a waiting sleep; going away removes it.
class Sleeper {
 public:
  Sleeper(std::shared_ptr<TestClock::State> clock, std::uint64_t ticket) : clock_(std::move(clock)), ticket_(ticket) {}
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;
  ~Sleeper() {
    clock_->release(ticket_);
    test_changes().notify();
  }

 private:
  std::shared_ptr<TestClock::State> clock_;
  std::uint64_t ticket_;
};

boost::asio::awaitable<void> sleep_on(std::shared_ptr<TestClock::State> s, Duration duration) {
  std::optional<oneshot::Receiver<std::monostate>> wake;
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(s->mutex);
    ticket = ++s->ticket;
    const std::optional<Duration> deadline = s->current.checked_add(duration);
    if (deadline && *deadline <= s->current) co_return;
    auto [sender, receiver] = oneshot::channel<std::monostate>();
    s->sleepers.emplace(ticket, TestClock::State::Entry{deadline, std::move(sender)});
    wake.emplace(std::move(receiver));
  }
  s->registered.notify_all();
  test_changes().notify();
  Sleeper sleeper(s, ticket);
  // Completes when advance wakes it (or if the waker is ever dropped).
  (void)co_await wake->receive();
}

}  // namespace

TestClock::TestClock() : state_(std::make_shared<State>()) {}

Duration TestClock::now() const {
  std::lock_guard lock(state_->mutex);
  return state_->current;
}

boost::asio::awaitable<void> TestClock::sleep(Duration duration) const { return sleep_on(state_, duration); }

void TestClock::advance(Duration by) const { (void)wake_due(by); }

std::uint32_t TestClock::advance_and_settle(Duration by) const {
  const std::uint32_t woken = wake_due(by);
  std::unique_lock lock(state_->mutex);
  state_->settled.wait(lock, [&] { return state_->woken == 0; });
  return woken;
}

std::uint32_t TestClock::wake_due(Duration by) const {
  std::vector<oneshot::Sender<std::monostate>> due;
  {
    std::lock_guard lock(state_->mutex);
    state_->current = state_->current.saturating_add(by);
    for (auto it = state_->sleepers.begin(); it != state_->sleepers.end();) {
      auto& entry = it->second;
      if (entry.deadline && *entry.deadline <= state_->current && entry.waker) {
        due.push_back(std::move(*entry.waker));
        it = state_->sleepers.erase(it);
      } else {
        ++it;
      }
    }
    state_->woken += due.size();
  }
  // Outside the lock: each wake is posted to the sleeper's own executor.
  for (auto& waker : due) (void)waker.send(std::monostate{});
  return due.size() > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                : static_cast<std::uint32_t>(due.size());
}

bool TestClock::has_reachable_sleeper() const {
  std::lock_guard lock(state_->mutex);
  for (const auto& [ticket, entry] : state_->sleepers) {
    if (entry.deadline) return true;
  }
  return false;
}

std::uint32_t TestClock::pending_sleepers() const {
  std::lock_guard lock(state_->mutex);
  const auto count = state_->sleepers.size();
  return count > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                           : static_cast<std::uint32_t>(count);
}

void TestClock::wait_for_sleepers(std::uint32_t count) const {
  std::unique_lock lock(state_->mutex);
  state_->registered.wait(lock, [&] { return state_->sleepers.size() >= count; });
}

namespace {
bool waits_until(const TestClock::State& s, Duration deadline) {
  return std::ranges::any_of(s.sleepers, [&](const auto& sleeper) { return sleeper.second.deadline == deadline; });
}
}  // namespace

bool TestClock::has_sleeper_until(Duration deadline) const {
  std::lock_guard lock(state_->mutex);
  return waits_until(*state_, deadline);
}

void TestClock::wait_for_sleeper_until(Duration deadline) const {
  std::unique_lock lock(state_->mutex);
  state_->registered.wait(lock, [&] { return waits_until(*state_, deadline); });
}

void TestClock::write_debug(std::ostream& out) const {
  std::lock_guard lock(state_->mutex);
  out << "TestClock { current: " << state_->current << ", ticket: " << state_->ticket << ", sleepers: {";
  const char* separator = "";
  for (const auto& [ticket, entry] : state_->sleepers) {
    out << separator << ticket << ": ";
    if (entry.deadline) {
      out << *entry.deadline;
    } else {
      out << "never";
    }
    separator = ", ";
  }
  out << "} }";
}

}  // namespace velunor::async

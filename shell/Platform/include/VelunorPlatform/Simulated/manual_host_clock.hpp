#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "VelunorPlatform/Threads/host_clock.hpp"

namespace VelunorPlatform::Simulated {

// A host clock that moves only when told: advancing it completes the sleeps
// that fall due, in the order of their due times (and of their start for
// equal times), each on its executor.
class ManualHostClock final : public HostClock {
 public:
  explicit ManualHostClock(std::uint64_t startNanoseconds = 1'000'000'000,
                           std::int64_t wallStartMilliseconds = 1'750'000'000'000);

  std::uint64_t hostNanoseconds() const override;
  std::int64_t wallMilliseconds() const override;
  boost::asio::awaitable<bool> sleep(boost::asio::any_io_executor executor, std::chrono::nanoseconds duration) override;

  void advance(std::chrono::nanoseconds duration);
  // The sleeps started and not yet completed: what a test waits on before
  // it advances.
  std::size_t pendingSleeps() const;
  // Told after each change of pendingSleeps() (a sleep queued, cancelled or
  // completed), on the thread that made it, once the change is visible: a
  // test that waits for a sleep to start wakes as it starts, whichever
  // thread started it. One observer; an empty function removes it.
  void setSleepsObserver(std::function<void()> observer);

 private:
  using Completion = std::move_only_function<void(bool elapsed)>;
  using Key = std::pair<std::uint64_t, std::uint64_t>;  // due time, start order

  std::optional<Key> enqueue(std::chrono::nanoseconds duration, Completion completion);
  void cancel(Key key);
  void told() const;

  mutable std::mutex mutex_;
  std::uint64_t now_;
  std::int64_t wallStart_;
  std::uint64_t hostStart_;
  std::uint64_t started_ = 0;
  std::map<Key, Completion> sleepers_;
  std::shared_ptr<const std::function<void()>> observer_;
};

}  // namespace VelunorPlatform::Simulated

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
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
  explicit ManualHostClock(std::uint64_t startNanoseconds = 1'000'000'000, std::int64_t wallStartMilliseconds = 1'750'000'000'000);

  std::uint64_t hostNanoseconds() const override;
  std::int64_t wallMilliseconds() const override;
  boost::asio::awaitable<bool> sleep(boost::asio::any_io_executor executor,
                                     std::chrono::nanoseconds duration) override;

  void advance(std::chrono::nanoseconds duration);
  // The sleeps started and not yet completed: what a test waits on before
  // it advances.
  std::size_t pendingSleeps() const;

 private:
  using Completion = std::move_only_function<void(bool elapsed)>;
  using Key = std::pair<std::uint64_t, std::uint64_t>;  // due time, start order

  std::optional<Key> enqueue(std::chrono::nanoseconds duration, Completion completion);
  void cancel(Key key);

  mutable std::mutex mutex_;
  std::uint64_t now_;
  std::int64_t wallStart_;
  std::uint64_t hostStart_;
  std::uint64_t started_ = 0;
  std::map<Key, Completion> sleepers_;
};

}  // namespace VelunorPlatform::Simulated

#include "VelunorPlatform/Simulated/manual_host_clock.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>
#include <optional>
#include <vector>

namespace VelunorPlatform::Simulated {

namespace asio = boost::asio;

ManualHostClock::ManualHostClock(std::uint64_t startNanoseconds, std::int64_t wallStartMilliseconds)
    : now_(startNanoseconds), wallStart_(wallStartMilliseconds), hostStart_(startNanoseconds) {}

std::uint64_t ManualHostClock::hostNanoseconds() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::int64_t ManualHostClock::wallMilliseconds() const {
  std::lock_guard lock(mutex_);
  return wallStart_ + static_cast<std::int64_t>((now_ - hostStart_) / 1'000'000);
}

std::size_t ManualHostClock::pendingSleeps() const {
  std::lock_guard lock(mutex_);
  return sleepers_.size();
}

void ManualHostClock::setSleepsObserver(std::function<void()> observer) {
  auto shared = observer ? std::make_shared<const std::function<void()>>(std::move(observer)) : nullptr;
  std::lock_guard lock(mutex_);
  observer_ = std::move(shared);
}

// Outside the lock, so that the observer may ask the clock again.
void ManualHostClock::told() const {
  std::shared_ptr<const std::function<void()>> observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
  }
  if (observer) (*observer)();
}

std::optional<ManualHostClock::Key> ManualHostClock::enqueue(std::chrono::nanoseconds duration, Completion completion) {
  std::lock_guard lock(mutex_);
  if (duration.count() <= 0) {
    completion(true);
    return std::nullopt;
  }
  const Key key{now_ + static_cast<std::uint64_t>(duration.count()), started_++};
  sleepers_.emplace(key, std::move(completion));
  return key;
}

void ManualHostClock::cancel(Key key) {
  Completion completion;
  {
    std::lock_guard lock(mutex_);
    const auto found = sleepers_.find(key);
    if (found == sleepers_.end()) return;
    completion = std::move(found->second);
    sleepers_.erase(found);
  }
  told();
  completion(false);
}

void ManualHostClock::advance(std::chrono::nanoseconds duration) {
  std::vector<Completion> due;
  {
    std::lock_guard lock(mutex_);
    const auto target = now_ + static_cast<std::uint64_t>(duration.count() > 0 ? duration.count() : 0);
    while (!sleepers_.empty() && sleepers_.begin()->first.first <= target) {
      now_ = sleepers_.begin()->first.first;
      due.push_back(std::move(sleepers_.begin()->second));
      sleepers_.erase(sleepers_.begin());
    }
    now_ = target;
  }
  if (!due.empty()) told();
  // Each completion only posts to its executor, so the order of these calls
  // is the order in which the sleepers resume.
  for (auto& completion : due) completion(true);
}

asio::awaitable<bool> ManualHostClock::sleep(asio::any_io_executor executor, std::chrono::nanoseconds duration) {
  const auto token = asio::as_tuple(asio::use_awaitable);
  auto [elapsed] = co_await asio::async_initiate<decltype(token), void(bool)>(
      [this, executor, duration](auto handler) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        const auto target = asio::get_associated_executor(handler, executor);
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        const bool cancellable = slot.is_connected();
        const auto key = enqueue(duration, [shared, target, slot](bool done) mutable {
          // A cancelled sleep completes from inside the slot's own handler,
          // which must not be cleared while it runs.
          if (done && slot.is_connected()) slot.clear();
          asio::post(target, [shared, done]() mutable { std::move (*shared)(done); });
        });
        if (cancellable && key) slot.assign([this, key = *key](asio::cancellation_type) { cancel(key); });
        // Told once the sleep is queued and can be cancelled, so that whoever
        // the news wakes may advance or cancel it at once.
        if (key) told();
      },
      token);
  co_return elapsed;
}

}  // namespace VelunorPlatform::Simulated

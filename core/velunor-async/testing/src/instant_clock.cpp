#include "velunor/async/instant_clock.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <mutex>
#include <ostream>

namespace velunor::async {

struct InstantClock::State {
  mutable std::mutex mutex;
  Duration current;
};

namespace {

boost::asio::awaitable<void> pass(std::shared_ptr<InstantClock::State> s, Duration duration) {
  {
    std::lock_guard lock(s->mutex);
    s->current = s->current.saturating_add(duration);
  }
  // One turn of the scheduler, also for a zero sleep.
  co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
}

}  // namespace

InstantClock::InstantClock() : state_(std::make_shared<State>()) {}

Duration InstantClock::now() const {
  std::lock_guard lock(state_->mutex);
  return state_->current;
}

boost::asio::awaitable<void> InstantClock::sleep(Duration duration) const { return pass(state_, duration); }

void InstantClock::write_debug(std::ostream& out) const { out << "InstantClock { current: " << now() << " }"; }

}  // namespace velunor::async

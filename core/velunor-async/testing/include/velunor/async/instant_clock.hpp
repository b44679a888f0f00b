#pragma once

#include <memory>

#include "velunor/async/client_clock.hpp"

namespace velunor::async {

// A clock on which every sleep passes at once: it moves now by exactly the
// duration and yields to the scheduler exactly once. Copies share one clock.
class InstantClock final : public ClientClock {
 public:
  // At time zero.
  InstantClock();

  Duration now() const override;
  boost::asio::awaitable<void> sleep(Duration duration) const override;
  // InstantClock { current: <duration> }
  void write_debug(std::ostream& out) const override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velunor::async

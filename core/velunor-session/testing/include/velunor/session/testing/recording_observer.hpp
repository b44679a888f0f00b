#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velunor/async/safety_limit.hpp"
#include "velunor/session/ports/observer.hpp"

namespace velunor::session::testing {

// Keeps every event the session tells, so a test can wait for one instead of
// sleeping. The wait gives up after a safety limit only so that a broken
// session fails its test rather than hanging it.
class RecordingObserver final : public ports::SessionObserver {
 public:
  static constexpr std::chrono::seconds safety_limit = ::velunor::async::test_safety_limit;

  std::string debug() const override { return "RecordingObserver"; }
  void notify(ports::SessionEvent event) override;

  std::vector<ports::SessionEvent> events() const;
  // The published phases, in order.
  std::vector<DictationPhase> phases() const;

  // The index of the first event at or after `from` that matches, waiting
  // for it; none when the safety limit passed first.
  std::optional<std::size_t> wait_for(const std::function<bool(const ports::SessionEvent&)>& matches,
                                      std::size_t from = 0) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<ports::SessionEvent> events_;
};

}  // namespace velunor::session::testing

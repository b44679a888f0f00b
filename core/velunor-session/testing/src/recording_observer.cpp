#include "velunor/session/testing/recording_observer.hpp"

#include "velunor/async/changes.hpp"

namespace velunor::session::testing {

void RecordingObserver::notify(ports::SessionEvent event) {
  {
    const std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  changed_.notify_all();
  async::test_changes().notify();
}

std::vector<ports::SessionEvent> RecordingObserver::events() const {
  const std::lock_guard lock(mutex_);
  return events_;
}

std::vector<DictationPhase> RecordingObserver::phases() const {
  std::vector<DictationPhase> phases;
  for (const auto& event : events()) {
    if (const auto* phase = std::get_if<ports::SessionEvent::Phase>(&event.value)) phases.push_back(phase->phase);
  }
  return phases;
}

std::optional<std::size_t> RecordingObserver::wait_for(const std::function<bool(const ports::SessionEvent&)>& matches,
                                                       std::size_t from) const {
  std::unique_lock lock(mutex_);
  std::optional<std::size_t> found;
  auto look = [&] {
    for (std::size_t i = from; i < events_.size(); ++i) {
      if (matches(events_[i])) {
        found = i;
        return true;
      }
    }
    from = events_.size();
    return false;
  };
  changed_.wait_for(lock, safety_limit, look);
  return found;
}

}  // namespace velunor::session::testing

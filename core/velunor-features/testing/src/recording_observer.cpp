#include "velunor/features/testing/recording_observer.hpp"

#include <algorithm>
#include <chrono>

namespace velunor::features::testing {

void RecordingObserver::changed(std::uint64_t revision) {
  std::function<void(std::uint64_t)> reader;
  {
    std::lock_guard lock(mutex_);
    reader = reader_;
  }
  if (reader) reader(revision);
  std::lock_guard lock(mutex_);
  told_.push_back(Told{revision, std::this_thread::get_id()});
  seen_.notify_all();
}

void RecordingObserver::set_reader(std::function<void(std::uint64_t)> reader) {
  std::lock_guard lock(mutex_);
  reader_ = std::move(reader);
}

std::vector<RecordingObserver::Told> RecordingObserver::told() const {
  std::lock_guard lock(mutex_);
  return told_;
}

std::vector<std::uint64_t> RecordingObserver::revisions() const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint64_t> revisions;
  for (const Told& told : told_) revisions.push_back(told.revision);
  return revisions;
}

bool RecordingObserver::wait_for(std::uint64_t revision) const {
  std::unique_lock lock(mutex_);
  return seen_.wait_for(lock, std::chrono::minutes(1), [&] {
    return std::any_of(told_.begin(), told_.end(), [&](const Told& told) { return told.revision >= revision; });
  });
}

}  // namespace velunor::features::testing

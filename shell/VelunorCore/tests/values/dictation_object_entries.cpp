// The core's half of the test entries: the core objects of a latency and an
// attempt-end event, lowered as the event's writer lowers them.
#include "dictation_object_entries.h"

#include <memory>
#include <mutex>
#include <vector>

#include "velunor/ffi/generated/core_events_converters.hpp"

namespace {

namespace dictation = velunor::ffi::dictation;

std::mutex made_mutex;
std::vector<std::weak_ptr<void>> made;

template <typename T>
std::uint64_t handed_out(std::shared_ptr<T> object) {
  {
    std::lock_guard lock(made_mutex);
    made.push_back(object);
  }
  return velunor::ffi::Converter<std::shared_ptr<T>>::lower(object);
}

}  // namespace

extern "C" uint64_t velunor_test_dictation_latency(void) {
  velunor::session::DictationLatency timeline;
  timeline.mark(velunor::session::LatencyMark::keyDown, velunor::async::Duration::from_millis(100));
  timeline.mark(velunor::session::LatencyMark::firstBuffer, velunor::async::Duration::from_millis(180));
  return handed_out(std::make_shared<dictation::DictationLatency>(timeline));
}

extern "C" uint64_t velunor_test_attempt_end(uint64_t attempt, int8_t practice) {
  velunor::session::reliability::DictationAttemptEnd end;
  end.attempt = velunor::session::DictationAttemptId{attempt};
  end.practice = practice != 0;
  return handed_out(std::make_shared<dictation::AttemptEnd>(end));
}

extern "C" uint32_t velunor_test_dictation_objects_alive(void) {
  std::lock_guard lock(made_mutex);
  std::uint32_t alive = 0;
  for (const auto& object : made) alive += object.expired() ? 0 : 1;
  return alive;
}

#include "velunor/ffi/harness/test_objects.hpp"

#include "velunor/ffi/harness/harness.hpp"

namespace velunor::ffi::harness {

std::shared_ptr<TestClockObject> make_test_clock() { return harness().test_clock(); }

std::shared_ptr<TestWallClockObject> make_test_wall_clock(std::int64_t milliseconds) {
  return harness().test_wall_clock(milliseconds);
}

std::shared_ptr<TestDictationServerObject> make_test_dictation_server() { return harness().test_dictation_server(); }

std::shared_ptr<LiveTapObject> make_live_tap(bool replayed) { return harness().live_tap(replayed); }

}  // namespace velunor::ffi::harness

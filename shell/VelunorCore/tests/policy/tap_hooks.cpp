// Reaches the live tap behind a handle as the exports do.
#include "policy/tap_hooks.h"

#include <memory>

#include "velunor/ffi/object_cell.hpp"
#include "velunor/ffi/testing/live_tap.hpp"

extern "C" bool velunor_test_tap_uplink_started(uint64_t tap) {
  const auto& held = velunor::ffi::object_at<std::shared_ptr<velunor::ffi::harness::LiveTapObject>>(tap);
  return velunor::ffi::testing::uplink_started(*held);
}

#pragma once

#include "velunor/async/runtime_handle.hpp"

namespace velunor::ffi::core {

// The runtime a core's boundary futures wait on, one worker for the whole
// process. The work they wait for runs on the core's own runtime; waiting
// here lets a future complete also once that runtime has stopped, which
// aborts its tasks.
const async::RuntimeHandle& waiting_runtime();

}  // namespace velunor::ffi::core

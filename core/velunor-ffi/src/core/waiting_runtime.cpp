#include "core/waiting_runtime.hpp"

#include <memory>

#include "velunor/async/core_runtime.hpp"
#include "velunor/async/stop_process.hpp"

namespace velunor::ffi::core {

namespace {

// Lives until the process ends. Only shutting it down would leave its thread
// running, aborting whatever futures were still waiting, while the exit goes
// on to destroy the objects their frames release and the libraries they call
// into; so the exit waits for that thread here. On its own thread (an exit
// from inside a future) the join is refused and it only shuts down.
struct ProcessRuntime {
  ProcessRuntime() {
    auto made = async::CoreRuntime::with_workers(1, "velunor-core");
    if (!made) async::stop_process("velunor: the boundary's waiting runtime could not start");
    runtime = std::move(*made);
  }
  ~ProcessRuntime() { (void)runtime->shutdown_and_join(); }
  ProcessRuntime(const ProcessRuntime&) = delete;
  ProcessRuntime& operator=(const ProcessRuntime&) = delete;

  std::shared_ptr<async::CoreRuntime> runtime;
};

}  // namespace

const async::RuntimeHandle& waiting_runtime() {
  static const ProcessRuntime process;
  return process.runtime->handle();
}

}  // namespace velunor::ffi::core

#include "core/waiting_runtime.hpp"

#include <memory>

#include "velunor/async/core_runtime.hpp"
#include "velunor/async/stop_process.hpp"

namespace velunor::ffi::core {

const async::RuntimeHandle& waiting_runtime() {
  static const std::shared_ptr<async::CoreRuntime> runtime = [] {
    auto made = async::CoreRuntime::with_workers(1, "velunor-core");
    if (!made) async::stop_process("velunor: the boundary's waiting runtime could not start");
    return std::move(*made);
  }();
  return runtime->handle();
}

}  // namespace velunor::ffi::core

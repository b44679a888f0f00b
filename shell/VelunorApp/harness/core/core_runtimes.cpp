// Compiled against the core's headers and resolved against the testing core
// library, as the exports reach the core object behind a handle.
#include "core_runtimes.hpp"

#include <memory>
#include <mutex>
#include <vector>

#include "velunor/ffi/core/core.hpp"
#include "velunor/ffi/object_cell.hpp"

namespace VelunorApp::harness {

namespace {

std::mutex kept_mutex;
std::vector<std::shared_ptr<velunor::async::CoreRuntime>> kept;

}  // namespace

void keepCoreRuntime(std::uint64_t core) {
  const auto& held = velunor::ffi::object_at<std::shared_ptr<velunor::ffi::core::Core>>(core);
  const std::lock_guard lock(kept_mutex);
  kept.push_back(held->runtime());
}

void joinCoreRuntimes() {
  std::vector<std::shared_ptr<velunor::async::CoreRuntime>> runtimes;
  {
    const std::lock_guard lock(kept_mutex);
    runtimes.swap(kept);
  }
  for (const auto& runtime : runtimes) (void)runtime->shutdown_and_join();
}

}  // namespace VelunorApp::harness

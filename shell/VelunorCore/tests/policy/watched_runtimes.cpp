// Compiled against the core's headers and resolved against whichever core
// library the program links: it reaches the objects behind handles as the
// exports do.
#include "policy/watched_runtimes.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "policy/open_policy.h"
#include "velunor/ffi/core/core.hpp"
#include "velunor/ffi/keyboard/keyboard_dictation_client.hpp"
#include "velunor/ffi/object_cell.hpp"

namespace VelunorCore::testing {

namespace {

std::mutex watched_mutex;
std::vector<std::shared_ptr<velunor::async::CoreRuntime>> watched;

void joinWatched() {
  std::vector<std::shared_ptr<velunor::async::CoreRuntime>> runtimes;
  {
    std::lock_guard lock(watched_mutex);
    runtimes.swap(watched);
  }
  for (const auto& runtime : runtimes) (void)runtime->shutdown_and_join();
}

// Whatever a test left running is waited for once every test has run, while
// the process's objects are all still there: a core thread that outlived
// `main` would release what it holds into an exit that has already torn down
// the libraries it calls.
class JoinAtTheEnd final : public ::testing::Environment {
 public:
  void TearDown() override { joinWatched(); }
};

[[maybe_unused]] ::testing::Environment* const joinAtTheEnd = ::testing::AddGlobalTestEnvironment(new JoinAtTheEnd);

}  // namespace

void watchRuntime(std::shared_ptr<velunor::async::CoreRuntime> runtime) {
  std::lock_guard lock(watched_mutex);
  watched.push_back(std::move(runtime));
}

}  // namespace VelunorCore::testing

extern "C" void velunor_test_watch_core(uint64_t core) {
  const auto& held = velunor::ffi::object_at<std::shared_ptr<velunor::ffi::core::Core>>(core);
  VelunorCore::testing::watchRuntime(held->runtime());
}

extern "C" void velunor_test_watch_keyboard_client(uint64_t client) {
  const auto& held = velunor::ffi::object_at<std::shared_ptr<velunor::ffi::keyboard::KeyboardDictationClient>>(client);
  VelunorCore::testing::watchRuntime(held->runtime());
}

extern "C" void velunor_test_join_cores() { VelunorCore::testing::joinWatched(); }

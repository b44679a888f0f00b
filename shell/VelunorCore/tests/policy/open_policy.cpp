// Compiled against the core's headers and linked against the testing core
// library: it reaches the core object behind a handle as the exports do.
#include "policy/open_policy.h"

#include <memory>
#include <string>

#include "policy/watched_runtimes.hpp"
#include "velunor/ffi/core/core.hpp"
#include "velunor/ffi/testing/audio_probes.hpp"
#include "velunor/ffi/object_cell.hpp"

extern "C" void velunor_test_open_application_policy(uint64_t core, int64_t now_ms) {
  using velunor::client::policy::ApplicationPolicyAccess;
  const auto& held = velunor::ffi::object_at<std::shared_ptr<velunor::ffi::core::Core>>(core);
  const auto& parts = held->client_parts();
  if (!parts) return;
  auto& access = *parts->policy_access;
  access.publish(ApplicationPolicyAccess::View::make(std::string(64, 'd'), 0, false, now_ms, {}), access.epoch());
}

extern "C" int64_t velunor_test_object_references(uint64_t object) {
  return velunor::ffi::counts_of(object).strong.load();
}

extern "C" void velunor_test_watch_audio_probe(uint64_t probe) {
  const auto& held = velunor::ffi::object_at<std::shared_ptr<velunor::ffi::harness::CoreAudioProbeObject>>(probe);
  const auto* made = dynamic_cast<const velunor::ffi::testing::AudioProbe*>(held.get());
  if (made == nullptr) return;
  VelunorCore::testing::watchRuntime(made->runtime());
}

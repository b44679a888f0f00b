// The core's half of the test entries: the setup flow's activation object,
// lowered as the trust prompt's bridge lowers it.
#include "activation_entries.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "velunor/ffi/generated/setup_ports_converters.hpp"
#include "velunor/ffi/screens/setup/listeners.hpp"

// Named, not anonymous: the test sources are compiled in batches.
namespace activation_entries {

std::atomic<std::uint32_t> heard{0};
std::mutex listeners_mutex;
std::vector<std::weak_ptr<const void>> listeners;

struct CountingListener final : velunor::features::setup::ActivationListener {
  void activated() const override { heard.fetch_add(1); }
};

}  // namespace activation_entries

extern "C" uint64_t velunor_test_app_activations(void) {
  auto listener = std::make_shared<const activation_entries::CountingListener>();
  {
    std::lock_guard lock(activation_entries::listeners_mutex);
    activation_entries::listeners.push_back(listener);
  }
  std::shared_ptr<velunor::ffi::generated::AppActivations> object =
      std::make_shared<velunor::ffi::screens::setup::AppActivations>(std::move(listener));
  return velunor::ffi::Converter<std::shared_ptr<velunor::ffi::generated::AppActivations>>::lower(object);
}

extern "C" uint32_t velunor_test_activations_heard(void) { return activation_entries::heard.load(); }

extern "C" uint32_t velunor_test_activation_listeners_alive(void) {
  std::lock_guard lock(activation_entries::listeners_mutex);
  std::uint32_t alive = 0;
  for (const auto& listener : activation_entries::listeners) alive += listener.expired() ? 0 : 1;
  return alive;
}

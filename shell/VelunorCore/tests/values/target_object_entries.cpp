// The core's half of the test entries: the target path's core objects,
// lowered as the core's converters lower them.
#include "target_object_entries.h"

#include <memory>
#include <mutex>
#include <vector>

#include "velunor/ffi/generated/target_ports_converters.hpp"
#include "velunor/ffi/ports/target.hpp"

namespace {

namespace generated = velunor::ffi::generated;

std::mutex target_made_mutex;
std::vector<std::weak_ptr<void>> target_made;

template <typename T>
std::uint64_t target_handed_out(std::shared_ptr<T> object) {
  {
    std::lock_guard lock(target_made_mutex);
    target_made.push_back(object);
  }
  return velunor::ffi::Converter<std::shared_ptr<T>>::lower(object);
}

class CoreWatch final : public generated::FocusWatch {
 public:
  bool observes_element() override { return true; }
  void stop() override {}
};

}  // namespace

extern "C" uint64_t velunor_test_target_focus_changes(void) {
  const std::shared_ptr<generated::FocusChanges> changes = std::make_shared<velunor::ffi::ports::FocusChanges>(
      velunor::session::target::FocusChanges::make([](velunor::session::target::FocusChange) {}));
  return target_handed_out(changes);
}

extern "C" uint64_t velunor_test_target_focus_watch(void) {
  return target_handed_out(std::shared_ptr<generated::FocusWatch>(std::make_shared<CoreWatch>()));
}

extern "C" uint64_t velunor_test_target_held_reads(void) {
  return target_handed_out(velunor::ffi::ports::held_context_reads({u'a', u'b'}, std::nullopt, 2));
}

extern "C" uint32_t velunor_test_target_objects_alive(void) {
  std::lock_guard lock(target_made_mutex);
  std::uint32_t alive = 0;
  for (const auto& object : target_made) alive += object.expired() ? 0 : 1;
  return alive;
}

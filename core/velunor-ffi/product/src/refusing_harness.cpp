// The product core's harness: no test block, live tap or test object is
// honoured, so nothing a test could use ships in the product library.
#include <stdexcept>

#include "velunor/ffi/harness/harness.hpp"

namespace velunor::ffi::harness {

namespace {

[[noreturn]] void not_built() { throw std::runtime_error("velunor: test harness not built"); }

class RefusingHarness final : public Harness {
 public:
  bool built() const noexcept override { return false; }
  std::expected<TestChoices, generated::CoreStartError> choices(const generated::CoreTesting&, bool) const override {
    return std::unexpected(generated::CoreStartError::Configuration);
  }
  std::shared_ptr<TestClockObject> test_clock() const override { not_built(); }
  std::shared_ptr<TestWallClockObject> test_wall_clock(std::int64_t) const override { not_built(); }
  std::shared_ptr<handles::CoreTestingDevices> testing_devices(const core::ClientParts&,
                                                               std::shared_ptr<async::CoreRuntime>) const override {
    return nullptr;
  }
  std::shared_ptr<TestDictationServerObject> test_dictation_server() const override { not_built(); }
  std::shared_ptr<LiveTapObject> live_tap(bool) const override { not_built(); }
};

}  // namespace

const Harness& harness() noexcept {
  static const RefusingHarness refusing;
  return refusing;
}

}  // namespace velunor::ffi::harness

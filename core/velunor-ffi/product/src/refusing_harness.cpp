// The product core's harness: no test block, live tap, test object or
// screen catalogue is honoured, so nothing a test could use ships in the
// product library.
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
  // No core of this library has a test block, so each refusal is also the
  // truth.
  std::expected<features::generated::ScreenCatalogue, features::generated::CatalogueError> screen_catalogue(
      bool, const screens::ScreenParts*, features::generated::ScreenName,
      std::span<const std::uint8_t>) const override {
    return std::unexpected(features::generated::CatalogueError::NotTesting);
  }
  std::expected<std::vector<features::generated::ScreenVisibleEntry>, features::generated::CatalogueError>
  screen_visible_catalogue(bool, const screens::ScreenParts*, features::generated::ScreenName,
                           std::span<const std::uint8_t>) const override {
    return std::unexpected(features::generated::CatalogueError::NotTesting);
  }
  std::expected<features::generated::ScreenVisibleEntry, features::generated::CatalogueError> microphone_visible(
      bool, std::string, const features::generated::MicrophoneInputsState&) const override {
    return std::unexpected(features::generated::CatalogueError::NotTesting);
  }
};

}  // namespace

const Harness& harness() noexcept {
  static const RefusingHarness refusing;
  return refusing;
}

}  // namespace velunor::ffi::harness

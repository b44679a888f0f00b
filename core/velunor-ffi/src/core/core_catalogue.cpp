// The test support of a core: its screen catalogue and visible text, through
// the harness, which refuses them in the product library.
#include <optional>
#include <utility>

#include "core/held_parts.hpp"
#include "velunor/ffi/core/core.hpp"
#include "velunor/ffi/harness/harness.hpp"
#include "velunor/ffi/screens/parts/screen_parts.hpp"

namespace velunor::ffi::core {

namespace {

namespace catalogue_records = features::generated;

const screens::ScreenParts* lent(const std::optional<screens::ScreenParts>& parts) {
  return parts ? &*parts : nullptr;
}

}  // namespace

// Parts over the shell's screen ports for one call: the drivers only format
// values with them, so nothing of the live screens is touched.
std::optional<screens::ScreenParts> Core::catalogue_parts() const {
  if (!test_ || !held_->screens) return std::nullopt;
  return screens::ScreenParts::make(wire_platform(held_->platform), held_->links, held_->build, *held_->screens);
}

std::expected<catalogue_records::ScreenCatalogue, catalogue_records::CatalogueError> Core::testing_screen_catalogue(
    catalogue_records::ScreenName screen, std::vector<std::uint8_t> fixture) const {
  const auto parts = catalogue_parts();
  return harness::harness().screen_catalogue(test_, lent(parts), screen, fixture);
}

std::expected<std::vector<catalogue_records::ScreenVisibleEntry>, catalogue_records::CatalogueError>
Core::testing_screen_visible_catalogue(catalogue_records::ScreenName screen, std::vector<std::uint8_t> fixture) const {
  const auto parts = catalogue_parts();
  return harness::harness().screen_visible_catalogue(test_, lent(parts), screen, fixture);
}

std::expected<catalogue_records::ScreenVisibleEntry, catalogue_records::CatalogueError> Core::testing_microphone_visible(
    std::string id, catalogue_records::MicrophoneInputsState state) const {
  return harness::harness().microphone_visible(test_, std::move(id), state);
}

}  // namespace velunor::ffi::core

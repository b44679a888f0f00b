// The test support of a core: its screen catalogue and visible text, through
// the harness, which refuses them in the product library.
#include <utility>

#include "core/core_screens.hpp"
#include "velunor/ffi/core/core.hpp"
#include "velunor/ffi/harness/harness.hpp"
#include "velunor/ffi/screens/parts/screen_parts.hpp"

namespace velunor::ffi::core {

namespace catalogue_records = features::generated;

// The core's own screen parts: the drivers only format values with them and
// spawn their own hosts, so nothing of the live screens is touched.
const screens::ScreenParts* Core::catalogue_parts() const { return screens_ ? &screens_->parts : nullptr; }

std::expected<catalogue_records::ScreenCatalogue, catalogue_records::CatalogueError> Core::testing_screen_catalogue(
    catalogue_records::ScreenName screen, std::vector<std::uint8_t> fixture) const {
  return harness::harness().screen_catalogue(test_, catalogue_parts(), screen, fixture);
}

std::expected<std::vector<catalogue_records::ScreenVisibleEntry>, catalogue_records::CatalogueError>
Core::testing_screen_visible_catalogue(catalogue_records::ScreenName screen, std::vector<std::uint8_t> fixture) const {
  return harness::harness().screen_visible_catalogue(test_, catalogue_parts(), screen, fixture);
}

std::expected<catalogue_records::ScreenVisibleEntry, catalogue_records::CatalogueError>
Core::testing_microphone_visible(std::string id, catalogue_records::MicrophoneInputsState state) const {
  return harness::harness().microphone_visible(test_, std::move(id), state);
}

}  // namespace velunor::ffi::core

#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "velunor/features/generated/screen_catalogue.hpp"
#include "velunor/features/generated/screen_values.hpp"
#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/ffi/screens/parts/screen_parts.hpp"

// A test harness's way to see every screen: a fixture document run through
// the screen's real model by its driver, giving named example states, and
// those states as visible text. Nothing in the application calls these.
namespace velunor::ffi::testing::screens {

using features::generated::CatalogueError;
using features::generated::ScreenCatalogue;
using features::generated::ScreenName;
using features::generated::ScreenVisibleEntry;

// What the catalogue reads of a core: whether it was built with a test
// block, and its screen parts (null without screen ports). The drivers call
// the parts' formatter on the calling thread; the phone examples are made
// when the parts' context is the phone's.
struct CatalogueCore {
  bool testing = false;
  const ffi::screens::ScreenParts* parts = nullptr;
};

// NotTesting without a test block and NoScreens without screen parts, in
// that order and before the document is read; Fixture when the screen's
// driver refuses the document. A refusal returns nothing of the catalogue.
std::expected<ScreenCatalogue, CatalogueError> screen_catalogue(const CatalogueCore& core, ScreenName screen,
                                                                std::span<const std::uint8_t> fixture);

// The same catalogue, one visible entry per example.
std::expected<std::vector<ScreenVisibleEntry>, CatalogueError> screen_visible_catalogue(
    const CatalogueCore& core, ScreenName screen, std::span<const std::uint8_t> fixture);

// Any microphone screen state as visible text; it needs only the test block.
std::expected<ScreenVisibleEntry, CatalogueError> microphone_visible(
    const CatalogueCore& core, std::string id, const features::generated::MicrophoneInputsState& state);

}  // namespace velunor::ffi::testing::screens

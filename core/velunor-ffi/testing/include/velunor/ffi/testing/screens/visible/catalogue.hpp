#pragma once

#include <vector>

#include "velunor/features/generated/screen_catalogue.hpp"

namespace velunor::ffi::testing::screens::visible {

// One visible entry per catalogue entry, in the catalogue's order, each with
// the catalogue entry's id.
std::vector<features::generated::ScreenVisibleEntry> catalogue(const features::generated::ScreenCatalogue& catalogue);

}  // namespace velunor::ffi::testing::screens::visible

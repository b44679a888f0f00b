#pragma once

#include <optional>
#include <string_view>

#include "velunor/features/bar/records.hpp"

namespace velunor::features::bar {

// Splits a partial transcript into the words that are unchanged since the
// previous partial (its leading words, compared byte for byte) and the rest.
// Words are separated by runs of Unicode White_Space; leading and trailing
// runs count for nothing, and each part is joined with single spaces.
// Without a previous text every word is unconfirmed.
BarPartial split_partial(std::string_view text, std::optional<std::string_view> previous);

}  // namespace velunor::features::bar

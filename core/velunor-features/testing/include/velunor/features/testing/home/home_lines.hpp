#pragma once

#include <string>
#include <vector>

#include "velunor/features/generated/home_and_account.hpp"

namespace velunor::features::generated {

// The home state as snapshot lines, one text per line: heading, date, chip,
// body, banner, notes and spinner, then every control with its box, its
// intent and its id. Texts are copied as they are.
std::vector<std::string> visible_lines(const HomeState& state);

}  // namespace velunor::features::generated

#pragma once

#include <string>
#include <vector>

#include "velunor/features/generated/library_screens.hpp"

namespace velunor::features::generated {

// The dictionary state as snapshot lines, one text per line in screen order:
// heading, subtitle and badge, search, add, the body by its form, notices,
// the spinner while refreshing, the controls, then the sheet and the delete
// question. Only the sheet's text is escaped; every other text is copied.
std::vector<std::string> visible_lines(const DictionaryState& state);

}  // namespace velunor::features::generated

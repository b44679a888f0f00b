#pragma once

#include <string>
#include <vector>

#include "velunor/features/generated/library_screens.hpp"

namespace velunor::features::generated {

// The problem report state as snapshot lines, one text per line: the window,
// the heading, the body by its form, then every control with its box, its id
// and a spinner mark when busy. Texts are copied as they are.
std::vector<std::string> visible_lines(const ProblemReportState& state);

}  // namespace velunor::features::generated

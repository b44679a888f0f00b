#pragma once

#include <string>
#include <vector>

#include "velunor/features/generated/library_screens.hpp"

namespace velunor::features::generated {

// The templates state as snapshot lines, one per visible line of the pane in
// screen order. Texts are copied unescaped; the example text and the preview
// text are never written, only their lengths in Unicode scalar values.
std::vector<std::string> visible_lines(const TemplatesState& state);

}  // namespace velunor::features::generated

#pragma once

#include <string>
#include <vector>

#include "velunor/features/generated/library_screens.hpp"

namespace velunor::features::generated {

// The snippets state as snapshot lines, in the dictionary's forms plus the
// intro, the empty list's detail, the selected and added marks on rows, the
// placeholder and the editor. The search text, the row previews and the
// editor's texts are escaped; every other text is copied.
std::vector<std::string> visible_lines(const SnippetsState& state);

}  // namespace velunor::features::generated

#pragma once

#include <string_view>

namespace VelunorAgent::PracticeField {

// The accessibility identifiers of this application's own practice fields:
// the first dictation of the setup, and the template editor's preview.
inline constexpr std::string_view identifier = "setup.firstDictation.field";
inline constexpr std::string_view templatePreviewIdentifier = "templates.editor.preview.field";

}  // namespace VelunorAgent::PracticeField

#pragma once

#include <cstdint>
#include <string>

#include "VelunorCore/generated/library_screens.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/templates_rows.hpp"

// The template editor's page: one column, top to bottom, of what the core's
// editor record holds. Every text, list, flag and button comes from the
// record, and every button sends its control's intent; the fields send each
// edit at once with their whole text, but the line being added, which stays
// in its field until the user presses Return. Main thread only.
namespace VelunorPresentation {

// The identity of the editor's preview section: the editor page scrolls it
// into view whenever the editor has a preview.
inline const std::string templatesPreviewAnchor = "templates.editor.preview";

// How many lines and suggestions the editor holds.
struct TemplateLineCounts {
  std::int64_t lines = 0;
  std::int64_t suggestions = 0;
  friend bool operator==(const TemplateLineCounts&, const TemplateLineCounts&) = default;
};

// The field in which a new line is written. Typing stays local; Return
// sends `addLine` with the text as it stands, empty or not, and the field
// empties once the core has taken that line: the lines grew, the
// suggestions did not change, and the field still shows what was sent.
// Leaving the screen forgets both.
struct TemplateAddLineField {
  std::string label;
  std::string placeholder;
  bool enabled = true;
  TemplateLineCounts counts;
  TemplatesPerform perform;
  VelunorPlatform::Views::Node body() const;
};

// A heading's field, its keep button when it has one, and its remove button.
struct TemplateHeadingRow {
  VelunorCore::EditorHeading heading;
  std::string label;
  bool editable = true;
  TemplatesPerform perform;
  VelunorPlatform::Views::Node body() const;
};

// An application's name, quieter when the core did not choose it by
// itself, what the template learned there, and its buttons.
struct TemplateAppRow {
  VelunorCore::EditorApp app;
  TemplatesPerform perform;
  VelunorPlatform::Views::Node body() const;
};

// The preview's label, its field on a rounded box, the hint, and the legend
// with a swatch of the highlight colour when there is one.
struct TemplatePreviewSection {
  VelunorCore::TemplatePreview preview;
  TemplatesPerform perform;
  VelunorPlatform::Views::Node body() const;
};

struct TemplateEditorView {
  VelunorCore::TemplateEditor editor;
  TemplatesPerform perform;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation

#pragma once

#include "VelunorCore/generated/library_screens.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/templates_rows.hpp"

// The templates pane's list page: the make row with its paste button, the
// user's own templates, the starters under their heading and the
// automatic rules, each group on its rounded surface.
namespace VelunorPresentation {

struct TemplatesListView {
  VelunorCore::TemplatesList list;
  TemplatesPerform perform;
  VelunorPlatform::Views::Node body() const;
};

// One of the user's templates: its name and detail, the edit button, and
// the delete button or, while it is being deleted, a spinner in its place.
struct TemplateRowView {
  VelunorCore::TemplateRow row;
  TemplatesPerform perform;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation

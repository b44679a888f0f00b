#pragma once

#include <functional>
#include <string>
#include <vector>

#include "VelunorCore/generated/library_screens.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"

// What the templates pane's pages share: the grouped rows on their rounded
// surface, the two-sided row, its two-line text, the section label, the
// pane's button styled by its control's role and the pane's foot. Every
// text comes from the core; every press hands its control's intent on
// unchanged. Main thread only.
namespace VelunorPresentation {

using TemplatesPerform = std::function<void(const VelunorCore::TemplatesIntent&)>;

// Rows stacked without spacing on the rounded surface with its edge line.
struct TemplatesRows {
  std::vector<VelunorPlatform::Views::Node> content;
  VelunorPlatform::Views::Node body() const;
};

// One row of a group, with the key it is kept by.
struct TemplatesKeyedRow {
  std::string id;
  VelunorPlatform::Views::Node row;
};

// The rows on their surface, each kept by its key, with the hairline above
// every row but the first.
VelunorPlatform::Views::Node templatesGroup(std::vector<TemplatesKeyedRow> rows);

// The leading view, then the trailing one pushed to the far end.
struct TemplatesRowLayout {
  VelunorPlatform::Views::Node leading;
  VelunorPlatform::Views::Node trailing;
  VelunorPlatform::Views::Node body() const;
};

// A one-line title over its quieter detail, which wraps in full.
struct TemplatesRowText {
  std::string title;
  std::string detail;
  VelunorPlatform::Views::Node body() const;
};

struct TemplatesSectionLabel {
  std::string text;
  VelunorPlatform::Views::Node body() const;
};

// A control's button at the small size, looking as its role says; read as
// the control's label when it has one, else as its title. A busy control
// shows a spinner before its title and stays pressable.
struct TemplatesButton {
  VelunorCore::TemplatesControl control;
  TemplatesPerform perform;
  VelunorPlatform::Views::Node body() const;
};

// The page's foot, one container for assistive technology: the refresh
// spinner, the notice and the button row, each only when there is one.
struct TemplatesFoot {
  VelunorCore::TemplatesState content;
  TemplatesPerform perform;
  VelunorPlatform::Views::Node body() const;
};

// What assistive technology reads a control as.
std::string spokenLabel(const VelunorCore::TemplatesControl& control);

}  // namespace VelunorPresentation

#pragma once

#include "VelunorCore/generated/bar_and_menu.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPresentation {

// The text went to the clipboard instead of the field: the headline and the
// hint of how to paste it. No control.
struct BarClipboardNoticeView {
  VelunorCore::BarClipboardNotice notice;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation

#pragma once

#include "VelunorCore/generated/bar_and_menu.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/bar_views.hpp"

namespace VelunorPresentation {

// Dictation is not allowed in the frontmost application: the headline, the
// button to its settings and the application's name after it.
struct BarRefusalView {
  VelunorCore::BarRefusal refusal;
  BarSend send;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation

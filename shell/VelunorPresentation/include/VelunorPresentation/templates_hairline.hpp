#pragma once

#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPresentation {

// The thin line the templates lists put above each of their rows but the
// first: one point high, as wide as it is offered, in the setup line colour,
// and hidden from assistive technology so that a reader steps from row to
// row without stopping at it.
struct TemplatesHairline {
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation

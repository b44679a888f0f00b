#pragma once

#include "VelunorPlatform/Views/Runtime/element.hpp"

namespace VelunorPresentation {

// Whether the templates pane draws its confirmation as a card of its own
// over a dimmed page rather than presenting the system dialog. Nothing in
// the application sets it, so the pane presents the dialog; a picture of
// the card sets it from outside.
inline const VelunorPlatform::Views::EnvironmentKey<bool> templatesComposesModalsKey{"TemplatesComposesModals", false};

inline bool templatesComposesModals(const VelunorPlatform::Views::Environment& environment) {
  return environment.value(templatesComposesModalsKey);
}

}  // namespace VelunorPresentation

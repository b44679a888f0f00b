#include "VelunorPlatform/Linux/common/Accessibility/accessibility_bus.hpp"

#include <atspi/atspi.h>
#include <dbus/dbus.h>

namespace VelunorPlatform::Linux {

bool joinAccessibilityBus() {
  const int joined = atspi_init();
  if (joined > 1) return false;
  if (joined == 0) {
    // The rule the library asked the bus for when it joined, word for word.
    dbus_bus_remove_match(atspi_get_a11y_bus(),
                          "type='signal',interface='org.a11y.atspi.Event.Object',member='ChildrenChanged'", nullptr);
  }
  return true;
}

}  // namespace VelunorPlatform::Linux

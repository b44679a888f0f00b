#include "VelunorPlatform/Linux/common/Accessibility/accessibility_arrivals.hpp"

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <string_view>
#include <utility>

#include "VelunorPlatform/Linux/common/Accessibility/accessibility_events.hpp"

namespace VelunorPlatform::Linux {

namespace {

constexpr const char* kinds[] = {"object:children-changed:add"};

// The rules the library asks the bus for when it listens to the kind above
// from the registry alone, word for word: its own end of the listener
// leaves them, since it forgets that the listener named a sender.
constexpr const char* rules[] = {
    "type='signal',interface='org.a11y.atspi.Event.Object',sender='org.a11y.atspi.Registry',"
    "member='ChildrenChanged',arg0='add'",
    "type='signal',interface='org.a11y.atspi.Event.Object',sender='org.a11y.atspi.Registry',"
    "member='ChildrenChanged',arg0path='add/'"};

}  // namespace

struct AccessibilityArrivals::State {
  std::unique_ptr<AccessibilityEvents> events;
};

std::unique_ptr<AccessibilityArrivals> AccessibilityArrivals::listen(std::function<void(const std::string&)> arrived) {
  AtspiAccessible* registry = atspi_get_desktop(0);
  if (registry == nullptr) return nullptr;
  auto state = std::make_unique<State>();
  state->events = AccessibilityEvents::listen(
      kinds,
      [arrived = std::move(arrived)](const AtspiEvent& event) {
        if (!G_VALUE_HOLDS(&event.any_data, ATSPI_TYPE_ACCESSIBLE)) return;
        const auto* child = static_cast<const AtspiAccessible*>(g_value_get_object(&event.any_data));
        // An application is its root, held by its own connection.
        if (child == nullptr || child->parent.app == nullptr || child->parent.app->bus_name == nullptr ||
            child->parent.path == nullptr || std::string_view(child->parent.path) != ATSPI_DBUS_PATH_ROOT)
          return;
        arrived(child->parent.app->bus_name);
      },
      registry);
  g_object_unref(registry);
  if (state->events == nullptr) return nullptr;
  return std::unique_ptr<AccessibilityArrivals>(new AccessibilityArrivals(std::move(state)));
}

AccessibilityArrivals::AccessibilityArrivals(std::unique_ptr<State> state) : state_(std::move(state)) {}

AccessibilityArrivals::~AccessibilityArrivals() {
  state_->events.reset();
  // Not waited for.
  if (DBusConnection* bus = atspi_get_a11y_bus())
    for (const char* rule : rules) dbus_bus_remove_match(bus, rule, nullptr);
}

}  // namespace VelunorPlatform::Linux

#include "VelunorPlatform/Linux/common/Accessibility/accessibility_events.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

#include <atspi/atspi.h>

#include <string>
#include <utility>
#include <vector>

namespace VelunorPlatform::Linux {

struct AccessibilityEvents::State {
  std::vector<std::string> kinds;
  std::function<void(const AtspiEvent&)> handler;
  AtspiEventListener* listener = nullptr;
};

std::unique_ptr<AccessibilityEvents> AccessibilityEvents::listen(std::span<const char* const> kinds,
                                                                 std::function<void(const AtspiEvent&)> handler,
                                                                 AtspiAccessible* application) {
  auto state = std::make_unique<State>();
  state->kinds.assign(kinds.begin(), kinds.end());
  state->handler = std::move(handler);
  state->listener = atspi_event_listener_new(
      [](AtspiEvent* event, void* data) {
        // The handler may end the listener, and with it this copy's original.
        const auto copy = static_cast<State*>(data)->handler;
        copy(*event);
        g_boxed_free(ATSPI_TYPE_EVENT, event);
      },
      state.get(), nullptr);
  std::unique_ptr<AccessibilityEvents> events(new AccessibilityEvents(std::move(state)));
  for (const auto& kind : events->state_->kinds) {
    GlibError error;
    if (!atspi_event_listener_register_with_app(events->state_->listener, kind.c_str(), nullptr, application,
                                                error.out())) {
      error.report("Listening to the accessibility bus's events");
      return nullptr;
    }
  }
  return events;
}

AccessibilityEvents::AccessibilityEvents(std::unique_ptr<State> state) : state_(std::move(state)) {}

AccessibilityEvents::~AccessibilityEvents() {
  for (const auto& kind : state_->kinds) {
    GlibError error;
    if (!atspi_event_listener_deregister(state_->listener, kind.c_str(), error.out()))
      error.report("No longer listening to the accessibility bus's events", LogLevel::info);
  }
  g_object_unref(state_->listener);
}

}  // namespace VelunorPlatform::Linux

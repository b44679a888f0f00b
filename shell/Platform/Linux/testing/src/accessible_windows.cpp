#include "VelunorPlatform/Linux/testing/accessible_windows.hpp"

#include <atspi/atspi.h>

#include "VelunorPlatform/Linux/common/Accessibility/accessibility_bus.hpp"

namespace VelunorPlatform::Linux::testing {
namespace {

std::string taken(gchar* text) {
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

// The toolkit places its accessibles in their window only: the window's
// place on the screen is the X server's to tell.
void collect(AtspiAccessible* object, int depth, const std::string& window, std::vector<AccessibleControl>& into) {
  if (object == nullptr || depth > 64) return;
  AccessibleControl control;
  control.window = window;
  control.role = taken(atspi_accessible_get_role_name(object, nullptr));
  control.name = taken(atspi_accessible_get_name(object, nullptr));
  control.description = taken(atspi_accessible_get_description(object, nullptr));
  if (AtspiStateSet* states = atspi_accessible_get_state_set(object)) {
    // The toolkit tells visible widgets; not every one of them as showing.
    control.showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING) != FALSE ||
                      atspi_state_set_contains(states, ATSPI_STATE_VISIBLE) != FALSE;
    control.enabled = atspi_state_set_contains(states, ATSPI_STATE_ENABLED) != FALSE ||
                      atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE) != FALSE;
    control.focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED) != FALSE;
    control.active = atspi_state_set_contains(states, ATSPI_STATE_ACTIVE) != FALSE;
    control.chosen = atspi_state_set_contains(states, ATSPI_STATE_CHECKED) != FALSE ||
                     atspi_state_set_contains(states, ATSPI_STATE_PRESSED) != FALSE ||
                     atspi_state_set_contains(states, ATSPI_STATE_SELECTED) != FALSE;
    g_object_unref(states);
  }
  if (AtspiComponent* component = atspi_accessible_get_component_iface(object)) {
    if (AtspiRect* box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_WINDOW, nullptr)) {
      control.x = box->x;
      control.y = box->y;
      control.width = box->width;
      control.height = box->height;
      g_free(box);
    }
    g_object_unref(component);
  }
  if (AtspiText* text = atspi_accessible_get_text_iface(object)) {
    // Up to its count: GTK 4.8 clamps an end of -1 to nothing for an
    // entry or a label.
    control.text = taken(atspi_text_get_text(text, 0, atspi_text_get_character_count(text, nullptr), nullptr));
    if (atspi_text_get_n_selections(text, nullptr) > 0) {
      if (AtspiRange* range = atspi_text_get_selection(text, 0, nullptr)) {
        control.selectionStart = range->start_offset;
        control.selectionEnd = range->end_offset;
        g_free(range);
      }
    } else {
      control.selectionStart = control.selectionEnd = atspi_text_get_caret_offset(text, nullptr);
    }
    g_object_unref(text);
  }
  const std::string within = control.role == "frame" || control.role == "window" ? control.name : window;
  into.push_back(std::move(control));
  const gint count = atspi_accessible_get_child_count(object, nullptr);
  for (gint index = 0; index < count; ++index) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, index, nullptr);
    collect(child, depth + 1, within, into);
    if (child != nullptr) g_object_unref(child);
  }
}

}  // namespace

// The events that wake a wait: all but an object's children changing,
// which the bus was joined without (the wait reads the tree again on its
// own time as well).
constexpr const char* wakingEvents[] = {"object:state-changed", "object:property-change", "object:text-changed",
                                        "window:"};

struct AccessibleWindows::State {
  AtspiEventListener* listener = nullptr;
  bool woken = false;
  ~State() {
    if (listener != nullptr) {
      for (const char* kind : wakingEvents) atspi_event_listener_deregister(listener, kind, nullptr);
      g_object_unref(listener);
    }
  }
};

AccessibleWindows::AccessibleWindows(std::unique_ptr<State> state) : state_(std::move(state)) {}
AccessibleWindows::~AccessibleWindows() = default;

std::expected<std::unique_ptr<AccessibleWindows>, std::string> AccessibleWindows::watch() {
  if (!joinAccessibilityBus()) return std::unexpected("the accessibility bus does not answer");
  auto state = std::make_unique<State>();
  // Every event only wakes the wait, which reads the tree afresh.
  state->listener = atspi_event_listener_new(
      [](AtspiEvent* event, void* woken) {
        *static_cast<bool*>(woken) = true;
        g_boxed_free(ATSPI_TYPE_EVENT, event);
      },
      &state->woken, nullptr);
  for (const char* kind : wakingEvents) atspi_event_listener_register(state->listener, kind, nullptr);
  return std::unique_ptr<AccessibleWindows>(new AccessibleWindows(std::move(state)));
}

std::vector<AccessibleControl> AccessibleWindows::controls(pid_t pid, Reading reading) const {
  std::vector<AccessibleControl> found;
  AtspiAccessible* root = atspi_get_desktop(0);
  const gint count = atspi_accessible_get_child_count(root, nullptr);
  for (gint index = 0; index < count; ++index) {
    AtspiAccessible* application = atspi_accessible_get_child_at_index(root, index, nullptr);
    if (application == nullptr) continue;
    if (atspi_accessible_get_process_id(application, nullptr) == static_cast<guint>(pid)) {
      // The whole application's copy: a widget the toolkit made anew is
      // a child the copy may not have yet.
      if (reading == Reading::afresh) atspi_accessible_clear_cache(application);
      collect(application, 0, {}, found);
    }
    g_object_unref(application);
  }
  g_object_unref(root);
  return found;
}

std::optional<AccessibleControl> AccessibleWindows::named(pid_t pid, const std::string& role,
                                                          const std::string& name) const {
  for (auto& control : controls(pid))
    if (control.showing && control.role == role && control.name == name) return control;
  return std::nullopt;
}

namespace {

// Whether the toolkit shows the accessible now.
bool showing(AtspiAccessible* object) {
  AtspiStateSet* states = atspi_accessible_get_state_set(object);
  if (states == nullptr) return false;
  const bool shown = atspi_state_set_contains(states, ATSPI_STATE_SHOWING) != FALSE ||
                     atspi_state_set_contains(states, ATSPI_STATE_VISIBLE) != FALSE;
  g_object_unref(states);
  return shown;
}

AtspiAccessible* findNamed(AtspiAccessible* object, const std::string& role, const std::string& name, int depth) {
  if (object == nullptr || depth > 64) return nullptr;
  if (taken(atspi_accessible_get_role_name(object, nullptr)) == role &&
      taken(atspi_accessible_get_name(object, nullptr)) == name && showing(object))
    return g_object_ref(object);
  const gint count = atspi_accessible_get_child_count(object, nullptr);
  for (gint index = 0; index < count; ++index) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, index, nullptr);
    AtspiAccessible* found = findNamed(child, role, name, depth + 1);
    if (child != nullptr) g_object_unref(child);
    if (found != nullptr) return found;
  }
  return nullptr;
}

}  // namespace

namespace {

// Acts on the process's showing control with that role and name; false
// when there is none or the act failed.
bool onControl(pid_t pid, const std::string& role, const std::string& name,
               const std::function<bool(AtspiAccessible*)>& act) {
  bool done = false;
  AtspiAccessible* root = atspi_get_desktop(0);
  const gint count = atspi_accessible_get_child_count(root, nullptr);
  for (gint index = 0; index < count && !done; ++index) {
    AtspiAccessible* application = atspi_accessible_get_child_at_index(root, index, nullptr);
    if (application == nullptr) continue;
    if (atspi_accessible_get_process_id(application, nullptr) == static_cast<guint>(pid)) {
      if (AtspiAccessible* found = findNamed(application, role, name, 0)) {
        done = act(found);
        g_object_unref(found);
      }
    }
    g_object_unref(application);
  }
  g_object_unref(root);
  return done;
}

}  // namespace

bool AccessibleWindows::press(pid_t pid, const std::string& role, const std::string& name) {
  return onControl(pid, role, name, [](AtspiAccessible* found) {
    AtspiAction* action = atspi_accessible_get_action_iface(found);
    if (action == nullptr) return false;
    const bool pressed =
        atspi_action_get_n_actions(action, nullptr) > 0 && atspi_action_do_action(action, 0, nullptr) != FALSE;
    g_object_unref(action);
    return pressed;
  });
}

bool AccessibleWindows::waitUntil(const std::function<bool()>& condition, Deadline deadline) {
  // A change the bus tells no event of is still seen: the tree is read
  // again at least this often.
  constexpr guint kRereadMilliseconds = 250;
  while (!condition()) {
    if (millisecondsUntil(deadline) == 0) return false;
    bool timer = false;
    const guint reread = g_timeout_add(
        kRereadMilliseconds,
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &timer);
    state_->woken = false;
    while (!state_->woken && !timer) g_main_context_iteration(nullptr, TRUE);
    if (!timer) g_source_remove(reread);
  }
  return true;
}

}  // namespace VelunorPlatform::Linux::testing

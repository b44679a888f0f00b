#include "VelunorAgent/Linux/x11/Tap/xinput_activity.hpp"

#include <X11/extensions/XInput2.h>
#include <glib-unix.h>

#include <bitset>

#include "x11/Keys/x11_keymap.hpp"

namespace VelunorAgent::Linux {

namespace {

// X's buttons 4 to 7 are the wheel's turns, not presses of a button.
constexpr int leftButton = 1;
constexpr int rightButton = 3;
constexpr int firstWheelButton = 4;
constexpr int lastWheelButton = 7;

}  // namespace

struct XInputActivity::State {
  DisplayConnection display;
  int inputOpcode = 0;
  guint watch = 0;
  InputActivityRevision counted;
  // Key codes whose presses type nothing: bound to no symbol, or a
  // modifier's (a modifier pressed alone, the talk key among them, is no
  // typing; the paste's own Control or Shift goes with a key that counts).
  std::bitset<256> uncounted;

  void readMaps() {
    Display* connection = display.get();
    uncounted = unboundKeyCodes(connection) | modifierKeyCodes(connection);
  }
};

std::shared_ptr<XInputActivity> XInputActivity::connect(const std::string& display) {
  auto state = std::make_unique<State>();
  state->display = openDisplay(display);
  if (!state->display) return nullptr;
  Display* connection = state->display.get();
  const auto opcode = inputTwoOpcode(connection);
  if (!opcode) return nullptr;
  state->inputOpcode = *opcode;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawButtonPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(connection, DefaultRootWindow(connection), &mask, 1);
  followMappingChanges(connection);
  XSync(connection, False);
  state->readMaps();
  std::shared_ptr<XInputActivity> activity(new XInputActivity(std::move(state)));
  activity->state_->watch = g_unix_fd_add(
      ConnectionNumber(connection), G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        static_cast<XInputActivity*>(data)->drain();
        return G_SOURCE_CONTINUE;
      },
      activity.get());
  return activity;
}

XInputActivity::XInputActivity(std::unique_ptr<State> state) : state_(std::move(state)) {}

XInputActivity::~XInputActivity() {
  if (state_->watch != 0) g_source_remove(state_->watch);
}

InputActivityRevision XInputActivity::current() {
  // The round trip brings every event the server made before it.
  XSync(state_->display.get(), False);
  drain();
  return state_->counted;
}

void XInputActivity::drain() {
  Display* display = state_->display.get();
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      state_->readMaps();
      continue;
    }
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != state_->inputOpcode || !XGetEventData(display, cookie))
      continue;
    const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
    auto& counted = state_->counted;
    if (cookie->evtype == XI_RawKeyPress) {
      if (!state_->uncounted.test(static_cast<std::uint8_t>(raw->detail))) ++counted.keyDown;
    } else if (cookie->evtype == XI_RawButtonPress) {
      if (raw->detail == leftButton) {
        ++counted.leftMouseDown;
      } else if (raw->detail == rightButton) {
        ++counted.rightMouseDown;
      } else if (raw->detail < firstWheelButton || raw->detail > lastWheelButton) {
        ++counted.otherMouseDown;
      }
    }
    XFreeEventData(display, cookie);
  }
}

}  // namespace VelunorAgent::Linux

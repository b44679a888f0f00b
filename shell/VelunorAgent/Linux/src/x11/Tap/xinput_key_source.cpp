#include "VelunorAgent/Linux/x11/Tap/xinput_key_source.hpp"

#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <glib-unix.h>

#include <bitset>
#include <cstdio>
#include <optional>
#include <utility>

#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"
#include "x11/Keys/connection_loss.hpp"
#include "x11/Keys/x11_keymap.hpp"
#include "common/Tap/accessibility_disruption.hpp"
#include "x11/Tap/server_time.hpp"

namespace VelunorAgent::Linux {

struct XInputKeySource::State {
  std::string name;
  std::shared_ptr<SyntheticKeys> own;
  DisplayConnection display;
  std::optional<X11Keymap> keymap;
  int inputOpcode = 0;
  guint watch = 0;
  guint idle = 0;
  std::shared_ptr<KeySnapshotHandler> handler;
  std::shared_ptr<TapDisruptionHandler> disrupted;
  // The connection's loss is told to the tap, not taken as the end of the
  // process; once noted, nothing more is read from it.
  std::optional<ConnectionLoss> loss;
  bool lost = false;
  guint lostReport = 0;
  std::unique_ptr<AccessibilityTurnedOff> accessibilityOff;
  std::bitset<256> down;
  // The server synthesises keys for this connection.
  bool synthesises = false;
  bool toldNoFreeKey = false;
  // The key sent with a held modifier, until it comes back; apart from
  // `own`, whose keys another connection sends in an order of its own.
  SyntheticKeys accompanying;
  ServerTime serverTime;
  Clock::time_point eventTime{};

  // Connects once; false when the server or its XInput 2 is missing.
  bool connect() {
    if (display) return true;
    auto opened = openDisplay(name);
    if (!opened) {
      VelunorPlatform::Linux::sayInDesktopJournal(
          VelunorPlatform::LogLevel::error,
          "Opening the X display " + name + " to hear the talk key: it did not answer");
      return false;
    }
    const auto opcode = inputTwoOpcode(opened.get());
    if (!opcode) {
      VelunorPlatform::Linux::sayInDesktopJournal(VelunorPlatform::LogLevel::error,
                                                  "The X display " + name + " has no XInput 2 to hear the talk key by");
      return false;
    }
    inputOpcode = *opcode;
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    synthesises = XTestQueryExtension(opened.get(), &event, &error, &major, &minor) != False;
    keymap.emplace(opened.get());
    display = std::move(opened);
    lost = false;
    loss.emplace(display.get(), [this] { noteLost(); });
    return true;
  }

  // From inside the Xlib call that met the closed connection: the tap stops
  // reading and tells its owner from the loop, where a new connection may
  // be made.
  void noteLost() {
    lost = true;
    if (lostReport != 0) return;
    lostReport = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* state = static_cast<State*>(data);
          state->lostReport = 0;
          state->reportLost();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }

  // The dead connection is closed and forgotten; a key it saw down may have
  // been let go unseen, which is what the owner hears.
  void reportLost() {
    if (lostReport != 0) g_source_remove(lostReport);
    lostReport = 0;
    if (watch != 0) g_source_remove(watch);
    watch = 0;
    if (idle != 0) g_source_remove(idle);
    idle = 0;
    loss.reset();
    display.reset();
    keymap.reset();
    down.reset();
    // What was sent on it may never have been made.
    accompanying = SyntheticKeys{};
    lost = false;
    const auto told = disrupted;
    if (told && *told) (*told)(TapDisruption::lost);
  }

  void select(bool on) {
    if (lost) return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
      XISetMask(bits, XI_RawKeyPress);
      XISetMask(bits, XI_RawKeyRelease);
    }
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display.get(), DefaultRootWindow(display.get()), &mask, 1);
  }

  // Xlib may have read events into its own queue during a reply: they are
  // delivered from the loop, not left until the socket has data again.
  void scheduleQueued(XInputKeySource* self) {
    if (!display || lost || idle != 0 || XQLength(display.get()) == 0 || !handler) return;
    idle = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* source = static_cast<XInputKeySource*>(data);
          source->state_->idle = 0;
          source->dispatchPending();
          return G_SOURCE_REMOVE;
        },
        self);
  }

  // One press and release of a key code bound to nothing, none of them
  // down, while the hold key is: the highest such code, far from the keys a
  // keyboard has.
  void accompanyHeldModifier(XInputKeySource* self) {
    if (!synthesises) return;
    auto* connection = display.get();
    auto free = unboundKeyCodes(connection) & ~down;
    int code = 255;
    while (code > 0 && !free.test(static_cast<std::size_t>(code))) --code;
    if (code == 0) {
      if (!toldNoFreeKey)
        std::fputs(
            "velunor: the keyboard map binds every key code, so a hold key that is a modifier reaches "
            "programs pressed alone (an Alt let go alone may give a program's menu bar the keyboard)\n",
            stderr);
      toldNoFreeKey = true;
      return;
    }
    const auto xKeyCode = static_cast<std::uint8_t>(code);
    const SyntheticKeys::Key keys[] = {{xKeyCode, true}, {xKeyCode, false}};
    accompanying.expect(keys);
    XTestFakeKeyEvent(connection, static_cast<unsigned int>(code), True, CurrentTime);
    XTestFakeKeyEvent(connection, static_cast<unsigned int>(code), False, CurrentTime);
    // On the server before anyone hears that the hold began.
    XSync(connection, False);
    scheduleQueued(self);
  }

  void deliver(const XIRawEvent& raw) {
    const auto code = static_cast<std::uint8_t>(raw.detail);
    const bool press = raw.evtype == XI_RawKeyPress;
    if (accompanying.consume(code, press) || (own && own->consume(code, press))) return;
    const bool wasDown = down.test(code);
    if (press) {
      down.set(code);
    } else {
      down.reset(code);
    }
    eventTime = serverTime.hostTime(static_cast<std::uint32_t>(raw.time), Clock::now());
    const auto& key = keymap->key(code);
    // A modifier's own repeats change nothing.
    if (key.modifier && press && wasDown) return;
    char bits[32] = {};
    for (int index = 0; index < 256; ++index) {
      if (down.test(static_cast<std::size_t>(index))) bits[index / 8] |= static_cast<char>(1 << (index % 8));
    }
    const auto held = keymap->held(bits);
    const auto snapshot = KeyEventSnapshot::ofKey(
        key.keyCode, key.modifier.has_value(), press, wasDown || (raw.flags & XIKeyRepeat) != 0, held.modifiers,
        held.physical.rawValue() != 0 ? std::optional(held.physical) : std::nullopt);
    // Held for the call: the handler may uninstall the tap it runs in.
    const auto current = handler;
    if (current && *current) (*current)(snapshot);
  }
};

XInputKeySource::XInputKeySource(std::string display, std::shared_ptr<SyntheticKeys> own)
    : state_(std::make_unique<State>()) {
  state_->name = std::move(display);
  state_->own = std::move(own);
}

XInputKeySource::~XInputKeySource() {
  uninstall();
  if (state_->lostReport != 0) g_source_remove(state_->lostReport);
}

KeyModifiers XInputKeySource::currentModifiers() {
  if (state_->lost || !state_->connect()) return {};
  const auto held = state_->keymap->queryHeld(state_->display.get());
  state_->scheduleQueued(this);
  return held.modifiers;
}

bool XInputKeySource::install(KeySnapshotHandler handler, TapDisruptionHandler disrupted) {
  if (state_->handler) return true;
  // A connection lost before the report of it ran is not used again.
  if (state_->lost) state_->reportLost();
  if (!state_->connect()) return false;
  auto* display = state_->display.get();
  state_->select(true);
  // The keys already down when the tap starts: their release is no press.
  char down[32] = {};
  XQueryKeymap(display, down);
  state_->down.reset();
  // What an earlier installation sent is for nobody now.
  state_->accompanying = SyntheticKeys{};
  for (int index = 0; index < 256; ++index) {
    if ((down[index / 8] & (1 << (index % 8))) != 0) state_->down.set(static_cast<std::size_t>(index));
  }
  state_->handler = std::make_shared<KeySnapshotHandler>(std::move(handler));
  state_->disrupted = std::make_shared<TapDisruptionHandler>(std::move(disrupted));
  state_->accessibilityOff = disruptedWhenAccessibilityTurnedOff(*state_->disrupted);
  state_->watch = g_unix_fd_add(
      ConnectionNumber(display), G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        auto* source = static_cast<XInputKeySource*>(data);
        source->dispatchPending();
        // A closed connection stays readable: its watch goes with it.
        if (!source->state_->lost) return G_SOURCE_CONTINUE;
        source->state_->watch = 0;
        return G_SOURCE_REMOVE;
      },
      this);
  state_->scheduleQueued(this);
  return true;
}

bool XInputKeySource::reenable() { return state_->handler && !state_->lost; }

void XInputKeySource::uninstall() {
  if (!state_->handler) return;
  if (state_->watch != 0) g_source_remove(state_->watch);
  state_->watch = 0;
  if (state_->idle != 0) g_source_remove(state_->idle);
  state_->idle = 0;
  state_->handler.reset();
  state_->disrupted.reset();
  state_->accessibilityOff.reset();
  if (!state_->display || state_->lost) return;
  state_->select(false);
  // What the server sent before it stopped is for nobody now.
  XSync(state_->display.get(), True);
}

void XInputKeySource::holdBegan(HoldToTalkKey key) {
  if (!key.modifier() || !state_->handler || !state_->display || state_->lost) return;
  state_->accompanyHeldModifier(this);
}

XInputKeySource::Clock::time_point XInputKeySource::eventTime() const noexcept { return state_->eventTime; }

void XInputKeySource::dispatchPending() {
  auto* display = state_->display.get();
  if (!display) return;
  while (state_->handler && !state_->lost && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      state_->keymap->reload(display);
      continue;
    }
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != state_->inputOpcode || !XGetEventData(display, cookie))
      continue;
    if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
      const XIRawEvent raw = *static_cast<const XIRawEvent*>(cookie->data);
      XFreeEventData(display, cookie);
      state_->deliver(raw);
    } else {
      XFreeEventData(display, cookie);
    }
  }
}

}  // namespace VelunorAgent::Linux

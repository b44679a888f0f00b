#include "VelunorAgent/Linux/wayland/Execution/portal_keyboard_paste.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "VelunorAgent/Targets/paste_only_targets.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"
#include "wayland/Portal/portal_request.hpp"

namespace VelunorAgent::Linux {

namespace {

using PortalRequest::portalName;
using PortalRequest::portalPath;
constexpr const char* remoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr std::uint32_t keyboardDevice = 1;
// After the throw-away tap: on a loaded machine the first keystroke of a
// session just started was lost in the focused program without it.
constexpr std::chrono::milliseconds startSettle{100};
// Key symbols of the keystroke's keys.
constexpr std::int32_t controlSymbol = 0xffe3;
constexpr std::int32_t shiftSymbol = 0xffe1;
constexpr std::int32_t vSymbol = 0x0076;
// The shifted "V" with Shift held: a desktop that presses what a key
// symbol needs then presses Shift for it too, rather than leave a plain
// Ctrl+V (a control character in a terminal).
constexpr std::int32_t shiftedVSymbol = 0x0056;
constexpr std::int32_t insertSymbol = 0xff63;
constexpr std::int32_t ySymbol = 0x0079;

using PortalRequest::newToken;

GVariant* emptyOptions() { return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0); }

}  // namespace

struct PortalKeyboardPaste::State : std::enable_shared_from_this<State> {
  ApplicationOf applicationOf;
  Limits limits;
  GDBusConnection* bus = nullptr;
  std::string session;
  Stage stage = Stage::starting;
  // Whether the last start ended in the portal's refusal (rather than
  // unanswered, closed or gone with the portal).
  bool refusal = false;
  // Whether it ended with no portal to answer it: none on the bus, or none
  // that answered in time.
  bool gone = false;
  // The step of the start whose answer is awaited.
  const char* step = "";
  guint responseWatch = 0;
  guint closedWatch = 0;
  guint ownerWatch = 0;
  GSource* timer = nullptr;
  // The contexts of the start's taps of Shift still on their way (pressed,
  // their release not yet answered).
  std::vector<GMainContext*> taps;
  // Where the start's answers arrive: the main context, or the private one
  // a paste waits on while it asks again.
  GMainContext* context = nullptr;

  ~State() {
    stopWaiting();
    if (closedWatch != 0) g_dbus_connection_signal_unsubscribe(bus, closedWatch);
    if (ownerWatch != 0) g_bus_unwatch_name(ownerWatch);
    if (!session.empty() && bus != nullptr)
      g_dbus_connection_call(bus, portalName, session.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                             nullptr, G_DBUS_CALL_FLAGS_NONE, static_cast<int>(limits.call.count()), nullptr, nullptr,
                             nullptr);
    if (bus != nullptr) g_object_unref(bus);
  }

  void stopWaiting() {
    if (responseWatch != 0) g_dbus_connection_signal_unsubscribe(bus, responseWatch);
    if (timer != nullptr) {
      g_source_destroy(timer);
      g_source_unref(timer);
    }
    responseWatch = 0;
    timer = nullptr;
  }

  // Runs `done` once, after `delay`, on the start's context.
  void after(std::chrono::milliseconds delay, void (*done)(State&)) {
    struct Later {
      State* state;
      void (*done)(State&);
    };
    timer = g_timeout_source_new(static_cast<guint>(delay.count()));
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
          const auto* later = static_cast<Later*>(data);
          auto& state = *later->state;
          // The source goes with the callback: it is not destroyed again.
          g_source_unref(state.timer);
          state.timer = nullptr;
          later->done(state);
          return G_SOURCE_REMOVE;
        },
        new Later{this, done}, [](gpointer data) { delete static_cast<Later*>(data); });
    g_source_attach(timer, context);
  }

  void end() {
    stopWaiting();
    stage = Stage::ended;
  }

  // The person (or the desktop for them) said no: said once here, with
  // what was refused and what to do, since the paste that needed it can
  // only report that it could not paste.
  void refused(const char* step, std::uint32_t response) {
    end();
    refusal = true;
    VelunorPlatform::Linux::sayInDesktopJournal(
        VelunorPlatform::LogLevel::error,
        std::string("The desktop portal refused Velunor remote control of the keyboard (its answer to ") + step + ": " +
            std::to_string(response) +
            "), which types the paste keystroke into a field that takes only a paste, as a terminal's. Velunor asks "
            "again at the next such paste: allow remote control when the desktop asks for it");
  }

  // Calls one step of the start, whose answer comes as its request's
  // Response signal.
  void request(const char* method, GVariant* parameters, const std::string& token,
               void (*answered)(State&, GVariant* results)) {
    stopWaiting();
    responseWatch = PortalRequest::send(
        bus, remoteDesktop, method, parameters, token, static_cast<int>(limits.call.count()),
        "Starting the desktop portal's remote desktop for the paste keystroke",
        [weak = weak_from_this(), answered, method](std::optional<std::uint32_t> response, GVariant* results) {
          const auto state = weak.lock();
          if (!state) return;
          if (!response) {
            state->end();
            state->gone = true;
            return;
          }
          // The watch goes before the next step begins.
          state->stopWaiting();
          if (*response == 0)
            answered(*state, results);
          else
            state->refused(method, *response);
        });
    step = method;
    after(limits.start, [](State& state) {
      state.end();
      state.unanswered("its answer to " + std::string(state.step), state.limits.start);
    });
  }

  // A start left unanswered, said in the journal: the paste that needed
  // the keystroke can only report that it could not paste.
  static void unanswered(const std::string& what, std::chrono::milliseconds limit) {
    VelunorPlatform::Linux::sayInDesktopJournal(
        VelunorPlatform::LogLevel::error,
        "The desktop portal's remote desktop, which types the paste keystroke, did not give " + what + " within " +
            std::to_string(limit.count()) + " ms: Velunor asks again at the next such paste");
  }

  std::string token() { return newToken(); }

  GVariant* options(const std::string& handle, std::optional<std::pair<const char*, GVariant*>> extra = std::nullopt) {
    return PortalRequest::options(handle, extra);
  }

  // Joins the bus and follows the portal's owner: a portal that ends (or
  // restarts) takes its sessions with it, and says nothing of them.
  bool connect() {
    if (bus != nullptr) return true;
    VelunorPlatform::Linux::GlibError error;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
    if (bus == nullptr) {
      error.report("Joining the session bus for the desktop portal");
      return false;
    }
    ownerWatch = g_bus_watch_name_on_connection(
        bus, portalName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        [](GDBusConnection*, const gchar*, gpointer data) {
          auto& state = *static_cast<State*>(data);
          if (state.stage == Stage::ended) return;
          state.end();
          state.gone = true;
          state.forgetSession();
        },
        this, nullptr);
    return true;
  }

  void forgetSession() {
    if (closedWatch != 0) g_dbus_connection_signal_unsubscribe(bus, closedWatch);
    closedWatch = 0;
    session.clear();
  }

  // Starts a session of the portal's, its answers on the thread's default
  // context as it is now.
  void start() {
    context = g_main_context_get_thread_default();
    if (context == nullptr) context = g_main_context_default();
    stage = Stage::starting;
    refusal = false;
    gone = false;
    if (!connect()) {
      stage = Stage::ended;
      return;
    }
    forgetSession();
    const auto handle = token();
    request("CreateSession",
            g_variant_new("(@a{sv})",
                          options(handle, std::pair{"session_handle_token", g_variant_new_string(newToken().c_str())})),
            handle, [](State& state, GVariant* results) {
              const char* session = nullptr;
              if (!g_variant_lookup(results, "session_handle", "&s", &session)) return state.end();
              state.session = session;
              state.watchClosed();
              const auto next = state.token();
              state.request(
                  "SelectDevices",
                  g_variant_new("(o@a{sv})", state.session.c_str(),
                                state.options(next, std::pair{"types", g_variant_new_uint32(keyboardDevice)})),
                  next, [](State& selected, GVariant*) {
                    const auto last = selected.token();
                    selected.request("Start",
                                     g_variant_new("(os@a{sv})", selected.session.c_str(), "", selected.options(last)),
                                     last, [](State& started, GVariant* startResults) {
                                       std::uint32_t devices = 0;
                                       g_variant_lookup(startResults, "devices", "u", &devices);
                                       if ((devices & keyboardDevice) == 0) return started.end();
                                       started.settleKeyboard();
                                     });
                  });
            });
  }

  // The session closed by the portal (remote control revoked in the
  // desktop's tray): the keystroke is off until the next paste asks again.
  // Heard on the main context, however the session was started.
  void watchClosed() {
    g_main_context_push_thread_default(g_main_context_default());
    closedWatch = g_dbus_connection_signal_subscribe(
        bus, portalName, "org.freedesktop.portal.Session", "Closed", session.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
          static_cast<State*>(data)->end();
        },
        this, nullptr);
    g_main_context_pop_thread_default(g_main_context_default());
  }

  // The throw-away tap that makes the portal's keyboard known to the
  // focused program; the keystroke is available once the portal has taken
  // it and a moment more (once per session, so no paste waits for it).
  void settleKeyboard() {
    taps.push_back(context);
    tap(true, context);
  }

  // One key of the tap. The portal takes calls at once, in no set order:
  // a release sent before its press was answered could overtake it and
  // leave Shift held on the desktop, shifting what the person types next.
  // So the release goes once the press is answered, and goes whatever
  // became of the start (or of the paste) meanwhile: the call holds the
  // state until then.
  void tap(bool pressed, GMainContext* on) {
    struct Tapping {
      std::shared_ptr<State> state;
      bool pressed;
      GMainContext* context;
    };
    notifyKey(
        shiftSymbol, pressed, limits.call,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Tapping> tapping(static_cast<Tapping*>(data));
          auto& state = *tapping->state;
          VelunorPlatform::Linux::GlibError error;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
          error.report("Tapping the portal keyboard's first key");
          if (reply != nullptr) g_variant_unref(reply);
          if (tapping->pressed) return state.tap(false, tapping->context);
          state.taps.erase(std::ranges::find(state.taps, tapping->context));
          if (state.stage != Stage::starting) return;
          if (reply == nullptr) return state.end();
          state.after(startSettle, [](State& settled) {
            if (settled.stage == Stage::starting) settled.stage = Stage::started;
          });
        },
        new Tapping{shared_from_this(), pressed, on});
  }

  // Sends a keystroke's keys (symbol, pressed) on a context of its own, each
  // once the portal has answered the one before: the portal takes calls at
  // once, in no set order, and a release that overtook its press would
  // leave the key held. Within the keystroke's limit, it is true. Once a
  // call fails or the limit has passed, no key is pressed any more; each
  // key that was (or whose press went unanswered, which the portal may
  // still take) is released, last first, each release once the one before
  // it is answered or the keystroke's limit for it has passed, and it is
  // false.
  bool keystroke(const std::vector<std::pair<std::int32_t, bool>>& events) {
    struct Keystroke {
      Keystroke(State& of, const std::vector<std::pair<std::int32_t, bool>>& keys) : state(of), events(keys) {}
      State& state;
      const std::vector<std::pair<std::int32_t, bool>>& events;
      std::size_t next = 0;
      // The keys pressed and not yet released, in the order pressed.
      std::vector<std::int32_t> down;
      bool late = false;
      bool failed = false;
      bool waiting = false;
      std::int32_t sentSymbol = 0;
      bool sentPressed = false;

      // The next key to send: the keystroke's own, or once it has failed, the
      // release of the last key still down.
      std::optional<std::pair<std::int32_t, bool>> nextKey() {
        if (!late && !failed) {
          if (next < events.size()) return events[next++];
          return std::nullopt;
        }
        if (down.empty()) return std::nullopt;
        return std::pair{down.back(), false};
      }

      void sendNext() {
        const auto key = nextKey();
        if (!key) return;
        sentSymbol = key->first;
        sentPressed = key->second;
        waiting = true;
        state.notifyKey(
            sentSymbol, sentPressed, state.limits.keystroke,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              auto& keystroke = *static_cast<Keystroke*>(data);
              VelunorPlatform::Linux::GlibError error;
              GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
              keystroke.waiting = false;
              if (reply == nullptr) {
                error.report("Pressing the paste keystroke through the desktop portal");
                keystroke.failed = true;
              } else {
                g_variant_unref(reply);
              }
              // An unanswered press may still be taken: it is released too.
              // An unanswered release is not sent again.
              if (keystroke.sentPressed)
                keystroke.down.push_back(keystroke.sentSymbol);
              else
                std::erase(keystroke.down, keystroke.sentSymbol);
              keystroke.sendNext();
            },
            this);
      }
    };
    GMainContext* own = g_main_context_new();
    g_main_context_push_thread_default(own);
    Keystroke keystroke(*this, events);
    keystroke.sendNext();
    // The keystroke's keys together within its limit; past it, the
    // releases the keystroke still owes.
    if (!PortalRequest::waitOn(own, limits.keystroke, [&keystroke] { return !keystroke.waiting; })) {
      keystroke.late = true;
      while (keystroke.waiting) g_main_context_iteration(own, TRUE);
    }
    g_main_context_pop_thread_default(own);
    while (g_main_context_iteration(own, FALSE)) {
    }
    g_main_context_unref(own);
    if (keystroke.late && !keystroke.failed)
      VelunorPlatform::Linux::sayInDesktopJournal(
          VelunorPlatform::LogLevel::error,
          "The desktop portal took longer than " + std::to_string(limits.keystroke.count()) +
              " ms to take the paste keystroke: its keys were released and the paste failed");
    return !keystroke.late && !keystroke.failed;
  }

  // Presses or releases one key on the session's keyboard; `done` has the
  // portal's answer, or the failure once `limit` has passed.
  void notifyKey(std::int32_t symbol, bool pressed, std::chrono::milliseconds limit, GAsyncReadyCallback done,
                 gpointer data) {
    g_dbus_connection_call(bus, portalName, portalPath, remoteDesktop, "NotifyKeyboardKeysym",
                           g_variant_new("(o@a{sv}iu)", session.c_str(), emptyOptions(), symbol, pressed ? 1u : 0u),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, static_cast<int>(limit.count()), nullptr, done, data);
  }
};

PortalKeyboardPaste::PortalKeyboardPaste(ApplicationOf applicationOf, Limits limits)
    : state_(std::make_shared<State>()) {
  state_->applicationOf = std::move(applicationOf);
  state_->limits = limits;
  state_->start();
}

// A tap on its way keeps the state until its release is answered; the
// start goes with the paste.
PortalKeyboardPaste::~PortalKeyboardPaste() { state_->end(); }

PortalKeyboardPaste::Stage PortalKeyboardPaste::stage() const { return state_->stage; }

KeyboardPasteAvailability PortalKeyboardPaste::availability() {
  auto& state = *state_;
  if (state.stage == Stage::ended) {
    // Refused, revoked, unanswered or gone with its portal: the paste that
    // needs the keystroke asks once more, and waits a bounded time for the
    // answer on a context of its own, so that nothing else of the
    // application runs meanwhile. An answer later than that is not waited
    // for: the next paste asks again.
    GMainContext* own = g_main_context_new();
    g_main_context_push_thread_default(own);
    state.start();
    PortalRequest::waitOn(own, state.limits.ask, [&state] { return state.stage != Stage::starting; });
    if (state.stage == Stage::starting) {
      state.end();
      state.gone = true;
      State::unanswered("its start", state.limits.ask);
    }
    // A tap begun on the paste's context ends there: its release is sent
    // and answered (or not) within two calls' limits.
    while (std::ranges::find(state.taps, own) != state.taps.end()) g_main_context_iteration(own, TRUE);
    // What was left waiting on the paste's context goes with it.
    state.stopWaiting();
    g_main_context_pop_thread_default(own);
    while (g_main_context_iteration(own, FALSE)) {
    }
    g_main_context_unref(own);
    state.context = g_main_context_default();
  }
  return state.stage == Stage::started ? KeyboardPasteAvailability::available : KeyboardPasteAvailability::unavailable;
}

bool PortalKeyboardPaste::refused() { return state_->stage == Stage::ended && state_->refusal; }

bool PortalKeyboardPaste::unreachable() { return state_->stage == Stage::ended && state_->gone; }

std::expected<void, ElementWriteFailure> PortalKeyboardPaste::send(std::int32_t to, const VerifiedAnchor&,
                                                                   MutationPermit) {
  auto& state = *state_;
  if (state.stage != Stage::started) return std::unexpected(ElementWriteFailure::notImplemented);
  const auto application = state.applicationOf ? state.applicationOf(to) : PasteProgram{};
  std::vector<std::int32_t> keys;
  switch (PasteOnlyTargets::pasteKeystroke(application.bundleId, application.terminalWidget)) {
    case PasteKeystroke::controlV:
      keys = {controlSymbol, vSymbol};
      break;
    case PasteKeystroke::controlShiftV:
      keys = {controlSymbol, shiftSymbol, shiftedVSymbol};
      break;
    case PasteKeystroke::shiftInsert:
      keys = {shiftSymbol, insertSymbol};
      break;
    case PasteKeystroke::controlY:
      keys = {controlSymbol, ySymbol};
      break;
  }
  std::vector<std::pair<std::int32_t, bool>> events;
  for (const auto key : keys) events.emplace_back(key, true);
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) events.emplace_back(*key, false);
  if (!state.keystroke(events)) return std::unexpected(ElementWriteFailure::notImplemented);
  return {};
}

}  // namespace VelunorAgent::Linux

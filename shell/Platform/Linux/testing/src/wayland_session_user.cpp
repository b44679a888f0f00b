// The person at a Wayland session's keyboard: keys go as evdev codes,
// found for each keysym in a US layout (kwin's default keymap, and the one
// sway's virtual keyboards carry), with Shift held for a symbol on a key's
// second level. In a kwin session through kwin's synthetic input; in
// sway's through a virtual keyboard of the person's own, their clicks and
// the window they bring forward through sway's commands.
#include <linux/input-event-codes.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelunorPlatform/Linux/wayland/Compositor/virtual_keyboard.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/wayland_connection.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/wayland_event_queue.hpp"
#include "VelunorPlatform/Linux/testing/desktop_session.hpp"
#include "VelunorPlatform/Linux/testing/kwin_fake_keyboard.hpp"
#include "session_bus.hpp"
#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "VelunorPlatform/Linux/testing/sway_windows.hpp"
#include "wlr-virtual-pointer-unstable-v1-client.h"

namespace VelunorPlatform::Linux::testing {

namespace {

// evdev's codes are the keymap's keycodes less eight.
constexpr xkb_keycode_t kEvdevOffset = 8;

struct KeyPlace {
  std::uint32_t code = 0;
  bool shifted = false;
};

// Keys through whatever sends an evdev code to the compositor.
class KeyboardUser : public SessionUser {
 public:
  using SendKey = std::function<void(std::uint32_t code, bool down)>;
  KeyboardUser(SendKey send, xkb_context* context, xkb_keymap* keymap)
      : send_(std::move(send)), context_(context), keymap_(keymap) {}
  ~KeyboardUser() override {
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
  }

  bool key(std::string_view keysym, bool down) override {
    const auto place = placeOf(xkb_keysym_from_name(std::string(keysym).c_str(), XKB_KEYSYM_NO_FLAGS));
    if (!place) return false;
    send_(place->code, down);
    return true;
  }

  bool type(std::string_view text) override {
    for (const char c : text) {
      const auto place = placeOf(xkb_utf32_to_keysym(static_cast<unsigned char>(c)));
      if (!place) return false;
      if (place->shifted) send_(KEY_LEFTSHIFT, true);
      send_(place->code, true);
      send_(place->code, false);
      if (place->shifted) send_(KEY_LEFTSHIFT, false);
    }
    return true;
  }

  bool click(pid_t, std::string_view, int, int) override { return false; }
  bool activate(pid_t, std::string_view) override { return false; }

 private:
  // The key and level that type the keysym in the first layout, its first
  // level before its second.
  std::optional<KeyPlace> placeOf(xkb_keysym_t wanted) const {
    if (wanted == XKB_KEY_NoSymbol) return std::nullopt;
    for (xkb_level_index_t level = 0; level < 2; ++level) {
      for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_); code <= xkb_keymap_max_keycode(keymap_); ++code) {
        const xkb_keysym_t* syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap_, code, 0, level, &syms);
        if (count == 1 && syms[0] == wanted && code >= kEvdevOffset) return KeyPlace{code - kEvdevOffset, level == 1};
      }
    }
    return std::nullopt;
  }

  SendKey send_;
  xkb_context* context_;
  xkb_keymap* keymap_;
};

// The person's pointer on sway's seat: a virtual pointer moved to a point
// of the whole layout and its first button clicked there.
class SwayPointer {
 public:
  static std::unique_ptr<SwayPointer> connect(const std::filesystem::path& socket) {
    auto wayland = WaylandConnection::open(socket, answerLimit);
    if (!wayland) return nullptr;
    const auto offered = wayland->global(zwlr_virtual_pointer_manager_v1_interface.name);
    auto* seat = wayland->seat();
    if (!offered || seat == nullptr) return nullptr;
    std::unique_ptr<SwayPointer> made(new SwayPointer());
    made->wayland_ = std::make_unique<WaylandEventQueue>(std::move(wayland));
    made->manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
        made->wayland_->bind(*offered, zwlr_virtual_pointer_manager_v1_interface, 1));
    if (made->manager_ == nullptr) return nullptr;
    made->pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(made->manager_, seat);
    if (!made->wayland_->roundtrip(answerLimit) || made->wayland_->failed()) return nullptr;
    return made;
  }
  ~SwayPointer() {
    if (pointer_ != nullptr) zwlr_virtual_pointer_v1_destroy(pointer_);
    if (manager_ != nullptr) zwlr_virtual_pointer_manager_v1_destroy(manager_);
    if (wayland_) wayland_->flush();
  }
  SwayPointer(const SwayPointer&) = delete;
  SwayPointer& operator=(const SwayPointer&) = delete;

  bool click(int x, int y, int width, int height) {
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, now(), static_cast<std::uint32_t>(x),
                                            static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(width),
                                            static_cast<std::uint32_t>(height));
    zwlr_virtual_pointer_v1_frame(pointer_);
    for (const auto state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
      zwlr_virtual_pointer_v1_button(pointer_, now(), BTN_LEFT, state);
      zwlr_virtual_pointer_v1_frame(pointer_);
    }
    return wayland_->roundtrip(answerLimit) && !wayland_->failed();
  }

 private:
  static constexpr std::chrono::seconds answerLimit{5};
  SwayPointer() = default;
  static std::uint32_t now() {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }
  std::unique_ptr<WaylandEventQueue> wayland_;
  zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;
};

// In sway's session: the person's clicks land where sway's tree shows the
// window, through a pointer of their own on sway's seat; bringing a window
// forward is sway's focus command.
class SwayUser final : public KeyboardUser {
 public:
  SwayUser(const DesktopSession& session, std::unique_ptr<VirtualKeyboard> keyboard,
           std::unique_ptr<SwayPointer> pointer, xkb_context* context, xkb_keymap* keymap)
      : KeyboardUser(
            [held = keyboard.get()](std::uint32_t code, bool down) {
              held->key(code, down);
              if (code == KEY_LEFTSHIFT) held->modifiers(down ? held->shift() : 0);
              held->roundtrip(std::chrono::seconds(5));
            },
            context, keymap),
        session_(session),
        keyboard_(std::move(keyboard)),
        pointer_(std::move(pointer)) {}

  bool click(pid_t pid, std::string_view title, int x, int y) override {
    const auto window = swayWindow(session_, pid, title);
    if (!window || !*window) return false;
    const auto& at = **window;
    return pointer_->click(at.x + x, at.y + y, at.layoutWidth, at.layoutHeight);
  }
  bool activate(pid_t pid, std::string_view title) override {
    const auto window = swayWindow(session_, pid, title);
    if (!window || !*window) return false;
    std::string criteria = "[pid=" + std::to_string(pid);
    if (!title.empty()) {
      // The title matched whole, its characters as they are.
      criteria += " title=\"^";
      for (const char c : title) {
        if (std::string_view("\\^$.|?*+()[]{}\"").find(c) != std::string_view::npos) criteria += '\\';
        criteria += c;
      }
      criteria += "$\"";
    }
    return swayCommand(session_, criteria + "] focus").has_value();
  }

 private:
  const DesktopSession& session_;
  std::unique_ptr<VirtualKeyboard> keyboard_;
  std::unique_ptr<SwayPointer> pointer_;
};

// In kwin's session: keys through kwin's synthetic input; bringing a window
// forward is kwin's own, asked of it through its scripting.
class KwinUser final : public KeyboardUser {
 public:
  KwinUser(const DesktopSession& session, SessionBus bus, std::shared_ptr<KwinFakeKeyboard> keyboard,
           xkb_context* context, xkb_keymap* keymap)
      : KeyboardUser([keyboard](std::uint32_t code, bool down) { keyboard->key(code, down); }, context, keymap),
        session_(session),
        bus_(std::move(bus)) {}

  bool activate(pid_t pid, std::string_view title) override {
    const auto found = bus_.activateKwinWindow(session_.directory(), pid, title, deadlineIn(answerLimit));
    return found && *found;
  }

 private:
  static constexpr std::chrono::seconds answerLimit{5};
  const DesktopSession& session_;
  SessionBus bus_;
};

}  // namespace

std::expected<std::unique_ptr<SessionUser>, std::string> SessionUser::connect(const DesktopSession& session) {
  if (!session.compositor()) return connect(session.display());
  const auto compositor = *session.compositor();
  if (compositor == DesktopSession::Compositor::mutter)
    return std::unexpected("this compositor offers no synthetic input to a program of the session");
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (context == nullptr) return std::unexpected("the keyboard library has no context");
  const xkb_rule_names us{"evdev", "pc105", "us", "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &us, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) {
    xkb_context_unref(context);
    return std::unexpected("the keyboard library has no US keymap");
  }
  if (compositor == DesktopSession::Compositor::sway) {
    auto keyboard = VirtualKeyboard::connect(session.waylandDisplay(), std::chrono::seconds(5));
    auto pointer = SwayPointer::connect(session.waylandDisplay());
    if (!keyboard || !pointer) {
      xkb_keymap_unref(keymap);
      xkb_context_unref(context);
      return std::unexpected("sway gives no virtual keyboard or pointer");
    }
    return std::make_unique<SwayUser>(session, std::move(keyboard), std::move(pointer), context, keymap);
  }
  std::shared_ptr<KwinFakeKeyboard> keyboard = KwinFakeKeyboard::connect();
  auto bus = SessionBus::connect(session.busAddress(), deadlineIn(std::chrono::seconds(5)));
  if (!keyboard || !bus) {
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return std::unexpected(!keyboard ? "kwin does not offer its synthetic input" : "session bus: " + bus.error());
  }
  return std::make_unique<KwinUser>(session, std::move(*bus), std::move(keyboard), context, keymap);
}

}  // namespace VelunorPlatform::Linux::testing

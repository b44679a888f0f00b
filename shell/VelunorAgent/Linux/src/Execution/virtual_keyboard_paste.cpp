#include "VelunorAgent/Linux/Execution/virtual_keyboard_paste.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "VelunorAgent/Targets/paste_only_targets.hpp"
#include "VelunorPlatform/Linux/Wayland/wayland_connection.hpp"
#include "virtual-keyboard-unstable-v1-client.h"

namespace VelunorAgent::Linux {

namespace {

// Linux input event codes of the keys sent (evdev, as the keymap's key
// codes less 8).
constexpr std::uint32_t evdevLeftControl = 29;
constexpr std::uint32_t evdevLeftShift = 42;
constexpr std::uint32_t evdevV = 47;
constexpr std::uint32_t keyPressed = WL_KEYBOARD_KEY_STATE_PRESSED;
constexpr std::uint32_t keyReleased = WL_KEYBOARD_KEY_STATE_RELEASED;

// The keymap's text and the modifier masks of Shift and Control in it.
struct VirtualKeymap {
  std::string text;
  std::uint32_t shift = 0;
  std::uint32_t control = 0;
};

std::optional<VirtualKeymap> usKeymap() {
  auto* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (context == nullptr) return std::nullopt;
  const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  auto* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  std::optional<VirtualKeymap> made;
  if (keymap != nullptr) {
    if (char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1)) {
      made = VirtualKeymap{text, 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT),
                    1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL)};
      std::free(text);
    }
    xkb_keymap_unref(keymap);
  }
  xkb_context_unref(context);
  return made;
}

// The keymap in a sealed memory file, as the protocol takes it.
int keymapFile(const std::string& text) {
  const int fd = ::memfd_create("velunor-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  const auto size = text.size() + 1;
  std::size_t written = 0;
  while (written < size) {
    const auto wrote = ::write(fd, text.c_str() + written, size - written);
    if (wrote <= 0) {
      ::close(fd);
      return -1;
    }
    written += static_cast<std::size_t>(wrote);
  }
  ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

std::uint32_t keyTime() {
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

struct VirtualKeyboardPaste::State {
  std::filesystem::path socket;
  ApplicationOf applicationOf;
  std::unique_ptr<VelunorPlatform::Linux::WaylandConnection> wayland;
  zwp_virtual_keyboard_manager_v1* manager = nullptr;
  zwp_virtual_keyboard_v1* keyboard = nullptr;
  VirtualKeymap keymap;

  ~State() { disconnect(); }

  void disconnect() {
    if (keyboard != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard);
    if (manager != nullptr) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager));
    keyboard = nullptr;
    manager = nullptr;
    if (wayland) wl_display_flush(wayland->display());
    wayland.reset();
  }

  bool connect() {
    if (wayland && !wayland->failed()) return true;
    disconnect();
    auto opened = VelunorPlatform::Linux::WaylandConnection::open(socket, connectLimit);
    if (!opened) return false;
    const auto offered = opened->global(zwp_virtual_keyboard_manager_v1_interface.name);
    auto* seat = opened->seat();
    auto made = usKeymap();
    if (!offered || seat == nullptr || !made) return false;
    const int file = keymapFile(made->text);
    if (file < 0) return false;
    manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        opened->bind(*offered, zwp_virtual_keyboard_manager_v1_interface, 1));
    keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file,
                                   static_cast<std::uint32_t>(made->text.size() + 1));
    ::close(file);
    keymap = std::move(*made);
    wayland = std::move(opened);
    // A compositor that refuses this client its keyboard says so here.
    if (!wayland->roundtrip(connectLimit) || wayland->failed()) {
      disconnect();
      return false;
    }
    return true;
  }

  void key(std::uint32_t code, std::uint32_t state) { zwp_virtual_keyboard_v1_key(keyboard, keyTime(), code, state); }
  void modifiers(std::uint32_t depressed) { zwp_virtual_keyboard_v1_modifiers(keyboard, depressed, 0, 0, 0); }
};

VirtualKeyboardPaste::VirtualKeyboardPaste(std::filesystem::path socket, ApplicationOf applicationOf)
    : state_(std::make_unique<State>()) {
  state_->socket = std::move(socket);
  state_->applicationOf = std::move(applicationOf);
}

VirtualKeyboardPaste::~VirtualKeyboardPaste() = default;

KeyboardPasteAvailability VirtualKeyboardPaste::availability() {
  return state_->connect() ? KeyboardPasteAvailability::available : KeyboardPasteAvailability::unavailable;
}

std::expected<void, ElementWriteFailure> VirtualKeyboardPaste::send(std::int32_t to, const VerifiedAnchor&,
                                                                    MutationPermit) {
  auto& state = *state_;
  if (!state.connect()) return std::unexpected(ElementWriteFailure::notImplemented);
  const auto application = state.applicationOf ? state.applicationOf(to) : std::nullopt;
  const bool terminal = application && PasteOnlyTargets::isTerminal(*application);

  state.key(evdevLeftShift, keyPressed);
  state.modifiers(state.keymap.shift);
  state.key(evdevLeftShift, keyReleased);
  state.modifiers(0);
  if (!state.wayland->roundtrip(answerLimit)) return std::unexpected(ElementWriteFailure::notImplemented);

  auto held = state.keymap.control;
  state.key(evdevLeftControl, keyPressed);
  state.modifiers(held);
  if (terminal) {
    state.key(evdevLeftShift, keyPressed);
    held |= state.keymap.shift;
    state.modifiers(held);
  }
  state.key(evdevV, keyPressed);
  state.key(evdevV, keyReleased);
  if (terminal) {
    state.key(evdevLeftShift, keyReleased);
    held &= ~state.keymap.shift;
    state.modifiers(held);
  }
  state.key(evdevLeftControl, keyReleased);
  state.modifiers(0);
  if (!state.wayland->roundtrip(answerLimit) || state.wayland->failed())
    return std::unexpected(ElementWriteFailure::notImplemented);
  return {};
}

}  // namespace VelunorAgent::Linux

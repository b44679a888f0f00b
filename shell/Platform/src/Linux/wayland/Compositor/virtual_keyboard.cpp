#include "VelunorPlatform/Linux/wayland/Compositor/virtual_keyboard.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "VelunorPlatform/Linux/wayland/Compositor/wayland_connection.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/wayland_event_queue.hpp"
#include "virtual-keyboard-unstable-v1-client.h"

namespace VelunorPlatform::Linux {

namespace {

// The keymap's text and the modifier masks of Shift and Control in it.
struct UsKeymap {
  std::string text;
  std::uint32_t shift = 0;
  std::uint32_t control = 0;
};

std::optional<UsKeymap> usKeymap() {
  auto* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (context == nullptr) return std::nullopt;
  const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  auto* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  std::optional<UsKeymap> made;
  if (keymap != nullptr) {
    if (char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1)) {
      made = UsKeymap{text, 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT),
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
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

struct VirtualKeyboard::Proxies {
  zwp_virtual_keyboard_manager_v1* manager = nullptr;
  zwp_virtual_keyboard_v1* keyboard = nullptr;
};

std::unique_ptr<VirtualKeyboard> VirtualKeyboard::connect(const std::filesystem::path& socket,
                                                          std::chrono::milliseconds limit) {
  return connect(WaylandConnection::connect(socket), limit);
}

std::unique_ptr<VirtualKeyboard> VirtualKeyboard::connect(std::shared_ptr<WaylandConnection> compositor,
                                                          std::chrono::milliseconds limit) {
  if (!compositor || !compositor->listed(limit)) return nullptr;
  const auto offered = compositor->global(zwp_virtual_keyboard_manager_v1_interface.name);
  auto* seat = compositor->seat();
  auto made = usKeymap();
  if (!offered || seat == nullptr || !made) return nullptr;
  const int file = keymapFile(made->text);
  if (file < 0) return nullptr;
  std::unique_ptr<VirtualKeyboard> keyboard(new VirtualKeyboard());
  keyboard->wayland_ = std::make_unique<WaylandEventQueue>(std::move(compositor));
  keyboard->proxies_ = std::make_unique<Proxies>();
  auto& proxies = *keyboard->proxies_;
  proxies.manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
      keyboard->wayland_->bind(*offered, zwp_virtual_keyboard_manager_v1_interface, 1));
  if (proxies.manager == nullptr) {
    ::close(file);
    return nullptr;
  }
  proxies.keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(proxies.manager, seat);
  zwp_virtual_keyboard_v1_keymap(proxies.keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file,
                                 static_cast<std::uint32_t>(made->text.size() + 1));
  ::close(file);
  keyboard->shift_ = made->shift;
  keyboard->control_ = made->control;
  // A compositor that refuses this client its keyboard says so here.
  if (!keyboard->roundtrip(limit)) return nullptr;
  return keyboard;
}

VirtualKeyboard::~VirtualKeyboard() {
  if (proxies_) {
    if (proxies_->keyboard != nullptr) zwp_virtual_keyboard_v1_destroy(proxies_->keyboard);
    if (proxies_->manager != nullptr) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(proxies_->manager));
  }
  if (wayland_) wayland_->flush();
}

void VirtualKeyboard::key(std::uint32_t code, bool down) {
  zwp_virtual_keyboard_v1_key(proxies_->keyboard, keyTime(), code,
                              down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void VirtualKeyboard::modifiers(std::uint32_t depressed) {
  zwp_virtual_keyboard_v1_modifiers(proxies_->keyboard, depressed, 0, 0, 0);
}

bool VirtualKeyboard::roundtrip(std::chrono::milliseconds limit) {
  return wayland_->roundtrip(limit) && !wayland_->failed();
}

bool VirtualKeyboard::failed() const { return wayland_->failed(); }

}  // namespace VelunorPlatform::Linux

#include "VelunorPlatform/Linux/testing/kwin_fake_keyboard.hpp"

#include <wayland-client.h>

#include <cstring>

#include "fake-input-client.h"

namespace VelunorPlatform::Linux::testing {

struct KwinFakeKeyboard::State {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  org_kde_kwin_fake_input* input = nullptr;

  ~State() {
    if (input != nullptr) org_kde_kwin_fake_input_destroy(input);
    if (registry != nullptr) wl_registry_destroy(registry);
    if (display != nullptr) wl_display_disconnect(display);
  }

  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto* state = static_cast<State*>(data);
    // Keys came with the protocol's fourth version.
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
      state->input = static_cast<org_kde_kwin_fake_input*>(
          wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
  }
  static void globalRemoved(void*, wl_registry*, std::uint32_t) {}
};

std::unique_ptr<KwinFakeKeyboard> KwinFakeKeyboard::connect() {
  auto state = std::make_unique<State>();
  state->display = wl_display_connect(nullptr);
  if (state->display == nullptr) return nullptr;
  static const wl_registry_listener listener{&State::global, &State::globalRemoved};
  state->registry = wl_display_get_registry(state->display);
  wl_registry_add_listener(state->registry, &listener, state.get());
  if (wl_display_roundtrip(state->display) < 0 || state->input == nullptr) return nullptr;
  org_kde_kwin_fake_input_authenticate(state->input, "Velunor tests", "The user's keyboard");
  return std::unique_ptr<KwinFakeKeyboard>(new KwinFakeKeyboard(std::move(state)));
}

KwinFakeKeyboard::KwinFakeKeyboard(std::unique_ptr<State> state) : state_(std::move(state)) {}

KwinFakeKeyboard::~KwinFakeKeyboard() = default;

void KwinFakeKeyboard::key(std::uint32_t code, bool down) {
  org_kde_kwin_fake_input_keyboard_key(state_->input, code,
                                       down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  wl_display_roundtrip(state_->display);
}

}  // namespace VelunorPlatform::Linux::testing

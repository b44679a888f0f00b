// The person at a kwin session's keyboard: keys go through kwin's synthetic
// input as evdev codes, found for each keysym in the US layout kwin's
// default keymap has, with Shift held for a symbol on a key's second level.
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "VelunorPlatform/Linux/testing/desktop_session.hpp"
#include "VelunorPlatform/Linux/testing/kwin_fake_keyboard.hpp"
#include "VelunorPlatform/Linux/testing/session_user.hpp"

namespace VelunorPlatform::Linux::testing {

namespace {

// evdev's codes are the keymap's keycodes less eight.
constexpr xkb_keycode_t kEvdevOffset = 8;

struct KeyPlace {
  std::uint32_t code = 0;
  bool shifted = false;
};

class KwinUser final : public SessionUser {
 public:
  KwinUser(std::unique_ptr<KwinFakeKeyboard> keyboard, xkb_context* context, xkb_keymap* keymap)
      : keyboard_(std::move(keyboard)), context_(context), keymap_(keymap) {}
  ~KwinUser() override {
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
  }

  bool key(std::string_view keysym, bool down) override {
    const auto place = placeOf(xkb_keysym_from_name(std::string(keysym).c_str(), XKB_KEYSYM_NO_FLAGS));
    if (!place) return false;
    keyboard_->key(place->code, down);
    return true;
  }

  bool type(std::string_view text) override {
    for (const char c : text) {
      const auto place = placeOf(xkb_utf32_to_keysym(static_cast<unsigned char>(c)));
      if (!place) return false;
      if (place->shifted) keyboard_->key(KEY_LEFTSHIFT, true);
      keyboard_->key(place->code, true);
      keyboard_->key(place->code, false);
      if (place->shifted) keyboard_->key(KEY_LEFTSHIFT, false);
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

  std::unique_ptr<KwinFakeKeyboard> keyboard_;
  xkb_context* context_;
  xkb_keymap* keymap_;
};

}  // namespace

std::expected<std::unique_ptr<SessionUser>, std::string> SessionUser::connect(const DesktopSession& session) {
  if (!session.compositor()) return connect(session.display());
  if (*session.compositor() != DesktopSession::Compositor::kwin)
    return std::unexpected("this compositor offers no synthetic input to a program of the session");
  auto keyboard = KwinFakeKeyboard::connect();
  if (!keyboard) return std::unexpected("kwin does not offer its synthetic input");
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (context == nullptr) return std::unexpected("the keyboard library has no context");
  const xkb_rule_names us{"evdev", "pc105", "us", "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &us, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) {
    xkb_context_unref(context);
    return std::unexpected("the keyboard library has no US keymap");
  }
  return std::make_unique<KwinUser>(std::move(keyboard), context, keymap);
}

}  // namespace VelunorPlatform::Linux::testing

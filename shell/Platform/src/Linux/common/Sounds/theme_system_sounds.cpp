#include "VelunorPlatform/Linux/common/Sounds/theme_system_sounds.hpp"

#include <canberra.h>

#include <array>
#include <string>
#include <utility>

#include "VelunorPlatform/Linux/common/ServiceManagement/desktop_entry.hpp"

namespace VelunorPlatform::Linux {

namespace {

// The short tick that opens a dictation and the softer close of one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> themeEvents{{
    {"Tink", "audio-volume-change"},
    {"Pop", "message"},
}};

}  // namespace

// The connection to the sound server, made on the first sound played and
// kept while a sound handed out or the sounds themselves live.
struct ThemeSystemSounds::Player {
  ca_context* context = nullptr;
  bool failed = false;

  ~Player() {
    if (context != nullptr) ca_context_destroy(context);
  }

  ca_context* open() {
    if (context != nullptr || failed) return context;
    if (ca_context_create(&context) != CA_SUCCESS) {
      // Only memory runs out here: no later sound would fare better.
      failed = true;
      context = nullptr;
      return nullptr;
    }
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Velunor", CA_PROP_APPLICATION_ID,
                            std::string(applicationId).c_str(), nullptr);
    if (ca_context_set_driver(context, "pulse") != CA_SUCCESS || ca_context_open(context) != CA_SUCCESS) {
      ca_context_destroy(context);
      context = nullptr;
      // Left to try again on the next sound: the sound server may start
      // later in the session.
    }
    return context;
  }
};

class ThemeSystemSounds::Sound final : public SystemSound {
 public:
  Sound(std::shared_ptr<Player> player, std::string eventId)
      : player_(std::move(player)), eventId_(std::move(eventId)) {}

  bool play() override {
    auto* context = player_->open();
    if (context == nullptr) return false;
    return ca_context_play(context, 0, CA_PROP_EVENT_ID, eventId_.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL, "permanent",
                           nullptr) == CA_SUCCESS;
  }

 private:
  std::shared_ptr<Player> player_;
  std::string eventId_;
};

ThemeSystemSounds::ThemeSystemSounds() : player_(std::make_shared<Player>()) {}
ThemeSystemSounds::~ThemeSystemSounds() = default;

std::optional<std::string_view> ThemeSystemSounds::eventId(std::string_view name) noexcept {
  for (const auto& [known, id] : themeEvents)
    if (known == name) return id;
  return std::nullopt;
}

std::shared_ptr<SystemSound> ThemeSystemSounds::named(std::string_view name) {
  const auto id = eventId(name);
  if (!id) return nullptr;
  return std::make_shared<Sound>(player_, std::string(*id));
}

}  // namespace VelunorPlatform::Linux

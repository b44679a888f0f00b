#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "velunor/features/context/hold_key.hpp"

namespace velunor::features::context {

// The device preferences every screen may show: the hold key, or none. Kept
// as one byte, the key's number or 255 for none.
class LocalPreferences {
 public:
  LocalPreferences() = default;
  explicit LocalPreferences(std::optional<HoldKey> hold_key) noexcept
      : hold_key_(hold_key ? static_cast<std::uint8_t>(hold_key->value()) : none) {}

  // The key whose stored name equals `stored` exactly; none when absent or
  // unknown.
  static LocalPreferences from_stored(std::optional<std::string_view> stored) noexcept;

  std::optional<HoldKey> hold_key() const noexcept {
    if (hold_key_ == none) return std::nullopt;
    return HoldKey(static_cast<HoldKey::Case>(hold_key_));
  }

  friend bool operator==(const LocalPreferences&, const LocalPreferences&) = default;

 private:
  static constexpr std::uint8_t none = 255;
  std::uint8_t hold_key_ = none;
};

// What the application context publishes to every screen.
struct ContextFacts {
  std::uint64_t locale_revision = 0;  // rises with every locale change
  LocalPreferences local_preferences;

  friend bool operator==(const ContextFacts&, const ContextFacts&) = default;
};

}  // namespace velunor::features::context

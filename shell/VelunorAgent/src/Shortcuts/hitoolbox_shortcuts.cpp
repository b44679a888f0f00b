#include "VelunorAgent/Shortcuts/hitoolbox_shortcuts.hpp"

#include <cmath>
#include <limits>
#include <variant>

namespace VelunorAgent {

namespace {

// The setting's integer value when it is stored as a number. A Boolean or
// a text is not one.
std::optional<std::int64_t> integerOf(const VelunorPlatform::PreferenceValue& value) {
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return *integer;
  if (const auto* real = std::get_if<double>(&value)) {
    // A real number is read as its integer part, when it has one.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(*real) || std::trunc(*real) >= limit || std::trunc(*real) < -limit) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(*real));
  }
  return std::nullopt;
}

}  // namespace

SystemShortcutReadings HIToolboxShortcuts::readings() {
  SystemShortcutReadings readings;
  if (const auto usage = events_->globeKeyUsage()) readings.fnUsage = integerOf(*usage);
  const auto table = events_->symbolicHotKeys();
  if (!table) return readings;
  for (const auto& entry : *table) {
    if (entry.keyCode < 0 || entry.keyCode > std::numeric_limits<std::uint16_t>::max()) continue;
    if (entry.modifiers < 0 || entry.modifiers > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) continue;
    readings.symbolic.push_back({static_cast<std::uint16_t>(entry.keyCode),
                                 static_cast<std::uint32_t>(entry.modifiers), entry.enabled});
  }
  return readings;
}

}  // namespace VelunorAgent

#include "VelunorAgent/Shortcuts/keyboard_settings_shortcuts.hpp"

#include <cmath>
#include <limits>
#include <variant>

namespace VelunorAgent {

namespace {

using VelunorPlatform::PreferenceList;
using VelunorPlatform::PreferenceTable;
using VelunorPlatform::PreferenceValue;

// A number stored as a real counts by its integer part, when it has one.
// A Boolean or a text is no number here.
std::optional<std::int64_t> integerPart(double real) {
  const double truncated = std::trunc(real);
  constexpr double limit = 9223372036854775808.0;
  if (!std::isfinite(truncated) || truncated >= limit || truncated < -limit) return std::nullopt;
  return static_cast<std::int64_t>(truncated);
}

std::optional<std::int64_t> integerOf(const PreferenceValue* value) {
  if (!value) return std::nullopt;
  if (const auto* integer = value->as<std::int64_t>()) return *integer;
  if (const auto* real = value->as<double>()) return integerPart(*real);
  return std::nullopt;
}

// The enabled flag: a Boolean, or a number other than zero.
std::optional<bool> flagOf(const PreferenceValue* value) {
  if (!value) return std::nullopt;
  if (const auto* flag = value->as<bool>()) return *flag;
  if (const auto* integer = value->as<std::int64_t>()) return *integer != 0;
  if (const auto* real = value->as<double>()) return *real != 0.0;
  return std::nullopt;
}

// One entry of the table; none when it lacks a field, has a field of
// another kind or outside its range.
std::optional<SymbolicHotKey> hotKeyOf(const PreferenceValue& entry) {
  const auto* fields = entry.as<PreferenceTable>();
  if (!fields) return std::nullopt;
  const auto code = integerOf(VelunorPlatform::entry(*fields, "kHISymbolicHotKeyCode"));
  const auto modifiers = integerOf(VelunorPlatform::entry(*fields, "kHISymbolicHotKeyModifiers"));
  const auto enabled = flagOf(VelunorPlatform::entry(*fields, "kHISymbolicHotKeyEnabled"));
  if (!code || !modifiers || !enabled) return std::nullopt;
  if (*code < 0 || *code > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  if (*modifiers < 0 || *modifiers > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) return std::nullopt;
  return SymbolicHotKey{static_cast<std::uint16_t>(*code), static_cast<std::uint32_t>(*modifiers), *enabled};
}

}  // namespace

SystemShortcutReadings KeyboardSettingsShortcuts::readings() {
  SystemShortcutReadings readings;
  if (const auto usage = events_->globeKeyUsage()) readings.fnUsage = integerOf(&*usage);
  const auto table = events_->symbolicHotKeys();
  const auto* entries = table ? table->as<PreferenceList>() : nullptr;
  if (!entries) return readings;
  for (const auto& entry : *entries) {
    if (const auto hotKey = hotKeyOf(entry)) readings.symbolic.push_back(*hotKey);
  }
  return readings;
}

}  // namespace VelunorAgent

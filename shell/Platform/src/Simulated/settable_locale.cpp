#include "VelunorPlatform/Simulated/settable_locale.hpp"

#include <utility>

namespace VelunorPlatform::Simulated {

SettableLocale::SettableLocale() : settings_(environmentLocale()) {}

SettableLocale::SettableLocale(LocaleSettings settings) : settings_(std::move(settings)) {}

LocaleSettings SettableLocale::current() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void SettableLocale::set(LocaleSettings settings) {
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
}

}  // namespace VelunorPlatform::Simulated

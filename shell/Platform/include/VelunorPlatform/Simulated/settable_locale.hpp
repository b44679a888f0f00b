#pragma once

#include <mutex>

#include "VelunorPlatform/Locale/user_locale.hpp"

namespace VelunorPlatform::Simulated {

// The simulated desktop's regional settings: those of the process
// environment until a test or the demo sets others, which every later read
// answers. Any thread.
class SettableLocale final : public UserLocale {
 public:
  SettableLocale();
  explicit SettableLocale(LocaleSettings settings);

  LocaleSettings current() const override;
  void set(LocaleSettings settings);

 private:
  mutable std::mutex mutex_;
  LocaleSettings settings_;
};

}  // namespace VelunorPlatform::Simulated

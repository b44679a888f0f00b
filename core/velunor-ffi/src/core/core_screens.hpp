#pragma once

#include <memory>
#include <mutex>

#include "velunor/ffi/core/core.hpp"
#include "velunor/ffi/screens/content/account_screen.hpp"
#include "velunor/ffi/screens/content/dictionary_screen.hpp"
#include "velunor/ffi/screens/content/home_screen.hpp"
#include "velunor/ffi/screens/content/problem_report_screen.hpp"
#include "velunor/ffi/screens/content/snippets_screen.hpp"
#include "velunor/ffi/screens/content/templates_screen.hpp"
#include "velunor/ffi/screens/parts/screen_parts.hpp"
#include "velunor/ffi/screens/scratch/scratch_screen.hpp"
#include "velunor/ffi/screens/service/service_screen.hpp"
#include "velunor/ffi/screens/settings/settings_screen.hpp"

namespace velunor::ffi::core {

// The newest screen of one kind, while the shell holds it. The core never
// keeps such a screen alive: it only reaches one the shell still shows.
template <class Screen>
class RememberedScreen {
 public:
  void replace(const std::shared_ptr<Screen>& screen) {
    std::lock_guard lock(mutex_);
    screen_ = screen;
  }
  std::shared_ptr<Screen> live() const {
    std::lock_guard lock(mutex_);
    return screen_.lock();
  }

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<Screen> screen_;
};

// What a core built with screen ports keeps of its screens: the parts every
// screen is spawned from, the screens built with the core, and the
// remembered ones.
struct Core::Screens {
  explicit Screens(screens::ScreenParts made) : parts(std::move(made)) {}

  screens::ScreenParts parts;
  std::shared_ptr<screens::ServiceScreen> service;
  std::shared_ptr<screens::content::AccountScreen> account;
  std::shared_ptr<screens::content::ProblemReportScreen> problem_report;
  std::shared_ptr<screens::content::HomeScreen> home;
  std::shared_ptr<screens::content::DictionaryScreen> dictionary;
  std::shared_ptr<screens::content::SnippetsScreen> snippets;

  RememberedScreen<screens::settings::SettingsScreen> settings;
  RememberedScreen<screens::ScratchScreen> scratch;
  RememberedScreen<screens::content::TemplatesScreen> templates;
};

}  // namespace velunor::ffi::core

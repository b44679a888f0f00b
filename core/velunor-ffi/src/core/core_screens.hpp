#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "velunor/ffi/core/core.hpp"
#include "velunor/features/service/service_host.hpp"
#include "velunor/ffi/screens/parts/screen_parts.hpp"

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
// remembered ones. The screens themselves are reached only where the
// screens' own code is at hand, above every screen.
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

// Building the screens, defined with the screens' accessors. The screen
// parts, then the banner and the screens that report to it, the account pane
// and the problem report.
std::unique_ptr<Core::Screens> built_account_screens(
    const async::RuntimeHandle& runtime, const std::optional<ClientParts>& client,
    const std::shared_ptr<client::diagnostics::RecentDiagnostics>& diagnostics, protocol::generated::Platform platform,
    const generated::CoreLinks& links, std::optional<features::context::BuildFacts> build,
    generated::ScreenPorts ports);
// The banner's route, for the session's events.
features::service::ServiceLink service_link(const Core::Screens& screens);
// The home pane, with the server's usage numbers when there is a client, and
// the dictionary and snippets panes.
void add_library_screens(Core::Screens& made, const async::RuntimeHandle& runtime,
                         const std::optional<ClientParts>& client);

}  // namespace velunor::ffi::core

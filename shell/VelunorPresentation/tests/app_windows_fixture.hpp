#pragma once

// The window owner over held screens of every window it hosts, on the
// simulated window server: the test publishes the screens' states and
// reads the intents each was sent; presenting a window makes it key and
// orders it front, as the application does.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorPlatform/Simulated/window_server.hpp"
#include "VelunorPresentation/app_windows.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "main_window_screens.hpp"
#include "problem_report_states.hpp"
#include "setup_screens.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::Testing {

// How many of the intents are of that case.
template <typename Case, typename Intent>
std::size_t countOf(const std::vector<Intent>& sent) {
  return static_cast<std::size_t>(
      std::ranges::count_if(sent, [](const Intent& intent) { return std::holds_alternative<Case>(intent.value); }));
}

// Which of the owner's stores exist.
struct OwnerStores {
  bool flow = true;
  bool settings = true;
  bool service = true;
  bool report = true;
};

class AppWindowsFixture : protected VelunorPlatform::Views::Testing::ViewsFixture {
 protected:
  void make(OwnerStores with = {}) {
    AppWindows::Stores stores;
    stores.flow = with.flow ? flow_ : nullptr;
    stores.home = screens_.home.store;
    stores.dictionary = screens_.dictionary.store;
    stores.snippets = screens_.snippets.store;
    stores.templates = screens_.templates.store;
    stores.settings = with.settings ? screens_.settings : nullptr;
    stores.account = screens_.account.store;
    stores.service = with.service ? screens_.service.store : nullptr;
    stores.problemReport = with.report ? report_.store : nullptr;
    owner_ = AppWindows::make(
        {queue_, clock_, *windows_, nullptr, nullptr}, {"1.4.0", "140"}, std::move(stores), [this] { ++quits_; },
        [this](VelunorPlatform::Window& window) {
          presented_.push_back(&window);
          if (onPresent_) onPresent_();
          window.present();
        });
    owner_->onPresence = [this](AppPresence presence) { presence_.push_back(presence); };
    settle();
  }
  void settle() {
    while (queue_.poll() > 0) {
    }
  }
  std::vector<VelunorCore::SettingsIntent> settingsSent() const { return screens_.settingsScreen->sent(); }
  std::vector<VelunorCore::SetupScreenIntent> setupSent() const { return setupScreen_->sent(); }

  VelunorPlatform::Simulated::WindowServer server_{
      std::vector<VelunorPlatform::Screen>{{{0, 0, 1440, 900}, {0, 25, 1440, 850}}}};
  // The window server the owner's windows go to: the simulated one unless
  // a test gives another before make().
  VelunorPlatform::Windows* windows_ = &server_;
  MainWindowScreens screens_{queue_, {}};
  std::shared_ptr<HeldSetup> setupScreen_ = std::make_shared<HeldSetup>(blankPage());
  std::shared_ptr<SetupSection> flow_ = SetupSection::make(queue_, setupScreen_, nullptr);
  HeldStore<VelunorCore::ProblemReportState, VelunorCore::ProblemReportIntent> report_{
      queue_, ProblemReport::compose("The bar froze")};
  std::vector<VelunorPlatform::Window*> presented_;
  std::vector<AppPresence> presence_;
  // Run as each window is presented, before it is ordered front.
  std::function<void()> onPresent_;
  int quits_ = 0;
  // Last, so that its windows go before the server.
  std::shared_ptr<AppWindows> owner_;
};

}  // namespace VelunorPresentation::Testing

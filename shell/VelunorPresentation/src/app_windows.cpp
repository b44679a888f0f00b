#include "VelunorPresentation/app_windows.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "VelunorCore/generated/window_chrome_objects.hpp"
#include "VelunorPlatform/Views/Hosting/hosting_view.hpp"
#include "VelunorPlatform/Windows/windows.hpp"
#include "VelunorPresentation/main_window_model.hpp"
#include "VelunorPresentation/main_window_view.hpp"
#include "VelunorPresentation/move_to_applications_views.hpp"
#include "VelunorPresentation/problem_report_views.hpp"
#include "VelunorPresentation/service_views.hpp"
#include "VelunorPresentation/settings_store.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "VelunorPresentation/setup_window.hpp"
#include "VelunorPresentation/sheet_keys.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Style = VelunorPlatform::WindowStyle;
using VelunorCore::SettingsIntent;
using VelunorCore::SetupScreenIntent;

namespace {

// The setup window's content: the setup pages, or nothing without a setup.
struct SetupRoot {
  std::shared_ptr<SetupSection> section;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Views::Node body() const { return section ? SetupWindow{section, announcer}.body() : Views::vstack({}); }
};

// The problem report window's content, or nothing without its screen.
struct ProblemReportRoot {
  std::shared_ptr<ProblemReportStore> store;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Views::Node body() const { return store ? ProblemReportView{store, announcer}.body() : Views::vstack({}); }
};

// How a kind's window is made.
struct WindowShape {
  double width;
  double height;
  std::uint64_t style;
  // The title is not drawn and the title bar lets the content show through.
  bool hiddenTitle;
};

WindowShape shapeOf(AppWindowKind kind) {
  const std::uint64_t plain = Style::titled | Style::closable;
  const std::uint64_t underTitle = plain | Style::fullSizeContentView;
  switch (kind) {
    case AppWindowKind::setup:
      return {600, 600, underTitle, true};
    case AppWindowKind::main:
      return {820, 500, plain | Style::miniaturizable | Style::resizable, false};
    case AppWindowKind::about:
      return {360, 232, underTitle, true};
    case AppWindowKind::update:
      return {560, 300, underTitle, true};
    case AppWindowKind::problemReport:
      return {560, 640, plain, false};
    case AppWindowKind::moveToApplications:
      return {560, 300, underTitle, true};
  }
  return {0, 0, plain, false};
}

std::string titleOf(AppWindowKind kind, const VelunorCore::WindowTitles& titles) {
  switch (kind) {
    case AppWindowKind::setup:
      return titles.setup;
    case AppWindowKind::main:
      return titles.main;
    case AppWindowKind::about:
      return titles.about;
    case AppWindowKind::update:
      return titles.update;
    case AppWindowKind::problemReport:
      return titles.problemReport;
    case AppWindowKind::moveToApplications:
      return titles.moveToApplications;
  }
  return {};
}

template <typename Root>
std::shared_ptr<VelunorPlatform::View> hosting(const AppWindows::Surroundings& surroundings, std::string name,
                                               Root root) {
  return std::make_shared<Views::HostingView<Root>>(surroundings.main, surroundings.clock, std::move(name),
                                                    std::move(root), Views::Environment{}, surroundings.accessibility);
}

}  // namespace

std::shared_ptr<AppWindows> AppWindows::make(Surroundings surroundings, AboutFacts about, Stores stores,
                                             std::function<void()> quit,
                                             std::function<void(VelunorPlatform::Window&)> present) {
  auto owner = std::make_shared<AppWindows>(Private{}, surroundings, std::move(about), std::move(stores),
                                            std::move(quit), std::move(present));
  if (const auto& service = owner->stores_.service) {
    service->onChange = [weak = owner->weak_from_this()](const VelunorCore::ServiceState& state) {
      const auto kept = weak.lock();
      if (!kept) return;
      if (state.updateRequired) kept->sendSettings(SettingsIntent{SettingsIntent::updateRequired{}});
      if (kept->onAccount) kept->onAccount(state.email, state.updateRequired);
    };
  }
  return owner;
}

AppWindows::AppWindows(Private, Surroundings surroundings, AboutFacts about, Stores stores, std::function<void()> quit,
                       std::function<void(VelunorPlatform::Window&)> present)
    : surroundings_(surroundings),
      about_(std::move(about)),
      stores_(std::move(stores)),
      quit_(std::move(quit)),
      present_(std::move(present)),
      main_(std::make_shared<MainWindowModel>(
          MainWindowModel::Stores{stores_.home, stores_.dictionary, stores_.snippets, stores_.templates,
                                  stores_.account, stores_.settings, stores_.service})) {}

AppWindows::~AppWindows() = default;

void AppWindows::open(const WindowDestination& destination) {
  std::visit(
      [this](const auto& to) {
        using To = std::decay_t<decltype(to)>;
        if constexpr (std::is_same_v<To, WindowDestination::main>) {
          main_->setSelection(to.pane);
          show(AppWindowKind::main);
        } else if constexpr (std::is_same_v<To, WindowDestination::settingsPane>) {
          main_->show(to.pane);
          show(AppWindowKind::main);
        } else if constexpr (std::is_same_v<To, WindowDestination::settings>) {
          main_->setSelection(VelunorCore::MainPane::settings);
          show(AppWindowKind::main);
        } else if constexpr (std::is_same_v<To, WindowDestination::setup>) {
          if (!stores_.flow) return;
          if (const auto& settings = stores_.settings) {
            settings->send(SettingsIntent{SettingsIntent::left{}});
            // A shortcut being recorded in the main window ends with it.
            if (const auto& keys = settings->keys(); keys && keys->isListening()) keys->stopListening();
          }
          auto& window = windowOf(AppWindowKind::setup);
          const bool alreadyOpen = setupOpen_;
          if (!setupOpen_) {
            setupOpen_ = true;
            stores_.flow->store->send(SetupScreenIntent{SetupScreenIntent::windowOpened{}});
            if (!stores_.flow->setupCompleted() && onPresence) onPresence(AppPresence::regular);
          }
          // Asked for again while it is open (the setup flow may ask once
          // more as it learns the account), the setup window stays behind
          // the move window, which the person answers first.
          const auto* move = this->window(AppWindowKind::moveToApplications);
          if (alreadyOpen && move != nullptr && move->isVisible()) return;
          if (present_) present_(window);
        } else if constexpr (std::is_same_v<To, WindowDestination::about>) {
          show(AppWindowKind::about);
        } else if constexpr (std::is_same_v<To, WindowDestination::checkForUpdates>) {
          // A required update is no check the person asked for.
          const bool required = stores_.service && stores_.service->state().updateRequired;
          sendSettings(SettingsIntent{SettingsIntent::updateWindowOpened{!required}});
          show(AppWindowKind::update);
        } else if constexpr (std::is_same_v<To, WindowDestination::update>) {
          sendSettings(SettingsIntent{SettingsIntent::updateWindowOpened{false}});
          show(AppWindowKind::update);
        } else if constexpr (std::is_same_v<To, WindowDestination::problemReport>) {
          if (!stores_.problemReport) return;
          stores_.problemReport->send(VelunorCore::ProblemReportIntent{VelunorCore::ProblemReportIntent::opened{}});
          show(AppWindowKind::problemReport);
        } else if constexpr (std::is_same_v<To, WindowDestination::moveToApplications>) {
          sendSettings(SettingsIntent{SettingsIntent::moveWindowOpened{}});
          show(AppWindowKind::moveToApplications);
        }
      },
      destination.value);
}

bool AppWindows::needsMove() const { return stores_.settings && stores_.settings->state().moveWindow.offered; }

void AppWindows::signOutFromAccount() {
  open(WindowDestination{WindowDestination::setup{}});
  if (stores_.flow) stores_.flow->store->send(SetupScreenIntent{SetupScreenIntent::signOut{}});
}

void AppWindows::closeProblemReport() { closeIfMade(AppWindowKind::problemReport); }

void AppWindows::closeSetup() {
  auto* setup = window(AppWindowKind::setup);
  if (!setupOpen_ || !setup) return;
  // The close notification runs the closing steps; the run here then finds
  // them done.
  setup->close();
  setupClosed();
}

void AppWindows::update(VelunorCore::UpdateWindowIntent intent) {
  using Intent = VelunorCore::UpdateWindowIntent;
  switch (intent) {
    case Intent::notNow:
      closeIfMade(AppWindowKind::update);
      break;
    case Intent::retry:
      sendSettings(SettingsIntent{SettingsIntent::lookForUpdate{}});
      break;
    case Intent::quit:
      if (quit_) quit_();
      break;
    case Intent::update:
      sendSettings(SettingsIntent{SettingsIntent::installUpdate{}});
      break;
    case Intent::moveToApplications:
      closeIfMade(AppWindowKind::update);
      sendSettings(SettingsIntent{SettingsIntent::moveWindowOpened{}});
      show(AppWindowKind::moveToApplications);
      sendSettings(SettingsIntent{SettingsIntent::moveToApplications{}});
      break;
  }
}

void AppWindows::hotkeyChanged(const VelunorAgent::RegistrationStatus&) {
  sendSettings(SettingsIntent{SettingsIntent::registrationChanged{}});
}

void AppWindows::dictationPhase(const VelunorCore::DictationPhase& phase) {
  main_->send(VelunorCore::PaneEvent{VelunorCore::PaneEvent::phase{phase}});
}

void AppWindows::applicationDidBecomeActive() { sendSettings(SettingsIntent{SettingsIntent::applicationActive{true}}); }

void AppWindows::applicationWillResignActive() {
  sendSettings(SettingsIntent{SettingsIntent::applicationActive{false}});
}

void AppWindows::windowDidBecomeKey(VelunorPlatform::Window& window) {
  if (is(window, AppWindowKind::setup)) {
    if (stores_.flow) stores_.flow->store->send(SetupScreenIntent{SetupScreenIntent::windowBecameKey{}});
  } else if (is(window, AppWindowKind::main)) {
    main_->send(VelunorCore::PaneEvent{VelunorCore::PaneEvent::key{main_->selection()}});
    main_->followSnippetsSwitch();
  }
}

void AppWindows::windowDidResignKey(VelunorPlatform::Window& window) {
  if (is(window, AppWindowKind::setup)) {
    if (stores_.flow) stores_.flow->store->send(SetupScreenIntent{SetupScreenIntent::windowResignedKey{}});
  } else if (is(window, AppWindowKind::main)) {
    main_->send(VelunorCore::PaneEvent{VelunorCore::PaneEvent::resigned{}});
  }
}

void AppWindows::windowWillClose(VelunorPlatform::Window& window) {
  if (is(window, AppWindowKind::main)) {
    main_->send(VelunorCore::PaneEvent{VelunorCore::PaneEvent::closed{}});
  } else if (is(window, AppWindowKind::update)) {
    sendSettings(SettingsIntent{SettingsIntent::updateWindowClosed{}});
  } else if (is(window, AppWindowKind::problemReport)) {
    if (stores_.problemReport) {
      stores_.problemReport->send(VelunorCore::ProblemReportIntent{VelunorCore::ProblemReportIntent::closed{}});
    }
  } else if (is(window, AppWindowKind::setup)) {
    setupClosed();
  }
}

VelunorPlatform::Window* AppWindows::window(AppWindowKind kind) const {
  const auto found = windows_.find(kind);
  return found == windows_.end() ? nullptr : found->second.get();
}

VelunorPlatform::Window& AppWindows::windowOf(AppWindowKind kind) {
  if (auto* made = window(kind)) return *made;
  return *windows_.emplace(kind, build(kind)).first->second;
}

std::unique_ptr<VelunorPlatform::Window> AppWindows::build(AppWindowKind kind) {
  const auto shape = shapeOf(kind);
  auto made = std::make_unique<VelunorPlatform::Window>(
      surroundings_.windows,
      VelunorPlatform::WindowSetup{
          {0, 0, shape.width, shape.height}, shape.style, VelunorPlatform::WindowBacking::buffered, true});
  made->appearance = "light";
  made->title = titleOf(kind, VelunorCore::windowTitles());
  if (shape.hiddenTitle) {
    made->titleVisibility = VelunorPlatform::WindowTitleVisibility::hidden;
    made->transparentTitleBar = true;
  }
  made->releasedWhenClosed = false;
  made->restoredWithSession = false;

  auto* announcer = surroundings_.announcer;
  const std::weak_ptr<AppWindows> weak = weak_from_this();
  switch (kind) {
    case AppWindowKind::setup:
      made->setContentView(hosting(surroundings_, "setup", SetupRoot{stores_.flow, announcer}));
      break;
    case AppWindowKind::main:
      made->setContentView(hosting(surroundings_, "main", MainWindowView{main_, surroundings_.main, announcer}));
      break;
    case AppWindowKind::about:
      made->setContentView(hosting(surroundings_, "about", AboutView(about_)));
      break;
    case AppWindowKind::update:
      made->setContentView(hosting(surroundings_, "update",
                                   UpdateView{stores_.settings, about_.shortVersion,
                                              [weak](VelunorCore::UpdateWindowIntent intent) {
                                                if (const auto kept = weak.lock()) kept->update(intent);
                                              },
                                              announcer}));
      break;
    case AppWindowKind::problemReport:
      made->setContentView(
          hosting(surroundings_, "problem-report", ProblemReportRoot{stores_.problemReport, announcer}));
      break;
    case AppWindowKind::moveToApplications:
      made->setContentView(
          hosting(surroundings_, "move-to-applications",
                  MoveToApplicationsView{stores_.settings, [weak](VelunorCore::MoveWindowIntent intent) {
                                           if (const auto kept = weak.lock()) kept->moveAction(intent);
                                         }}));
      break;
  }
  made->setContentSize(shape.width, shape.height);
  made->center();
  made->delegate = weak;
  return made;
}

void AppWindows::show(AppWindowKind kind) {
  auto& shown = windowOf(kind);
  if (present_) present_(shown);
}

void AppWindows::closeIfMade(AppWindowKind kind) {
  if (auto* made = window(kind)) made->close();
}

void AppWindows::setupClosed() {
  if (!setupOpen_) return;
  setupOpen_ = false;
  if (stores_.flow) stores_.flow->store->send(SetupScreenIntent{SetupScreenIntent::windowClosed{}});
  if (onPresence) onPresence(AppPresence::accessory);
}

void AppWindows::sendSettings(const SettingsIntent& intent) const {
  if (stores_.settings) stores_.settings->send(intent);
}

void AppWindows::moveAction(VelunorCore::MoveWindowIntent intent) {
  switch (intent) {
    case VelunorCore::MoveWindowIntent::move:
      sendSettings(SettingsIntent{SettingsIntent::moveToApplications{}});
      break;
    case VelunorCore::MoveWindowIntent::notNow:
      closeIfMade(AppWindowKind::moveToApplications);
      break;
  }
}

bool AppWindows::is(const VelunorPlatform::Window& window, AppWindowKind kind) const {
  return this->window(kind) == &window;
}

}  // namespace VelunorPresentation

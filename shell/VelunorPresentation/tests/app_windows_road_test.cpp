// The window owner over the screens of a test core, on the simulated window
// server: opening a window and closing it with its close button reach the
// setup, problem report and settings screens as the owner's intents, and
// the test reads what each screen then shows.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "VelunorCore/generated/http_hook_objects.hpp"
#include "VelunorPlatform/Simulated/window_server.hpp"
#include "VelunorPresentation/app_windows.hpp"
#include "VelunorPresentation/screen_stores.hpp"
#include "VelunorPresentation/settings_store.hpp"
#include "core_road.hpp"
#include "settings_road.hpp"
#include "setup_window_road.hpp"

namespace VelunorPresentation::app_windows_road_test {
namespace {

using VelunorCore::ProblemReportBody;

const WindowDestination toSetup{WindowDestination::setup{}};
const WindowDestination toReport{WindowDestination::problemReport{}};
const WindowDestination toCheck{WindowDestination::checkForUpdates{}};

// The owner as the application makes it, over the stores a road holds, on
// the road's main thread: presenting a window makes it key and orders it
// front. Dropped on main before the road lets its core go.
class HostedOwner {
 public:
  void make(VelunorCore::testing::MainThread& main, VelunorPlatform::HostClock& clock, AppWindows::Stores stores) {
    main_ = &main;
    main.run([&] {
      owner_ = AppWindows::make(
          {main.queue, clock, server_, nullptr, nullptr}, {"1.4.0", "140"}, std::move(stores), [] {},
          [](VelunorPlatform::Window& window) { window.present(); });
      owner_->onPresence = [this](AppPresence presence) { presence_.push_back(presence); };
    });
  }
  void drop() {
    if (main_) main_->run([&] { owner_.reset(); });
  }

  void open(const WindowDestination& destination) {
    main_->run([&] { owner_->open(destination); });
  }
  // Closes the kind's window as its close button does.
  void close(AppWindowKind kind) {
    main_->run([&] {
      auto* window = owner_->window(kind);
      ASSERT_NE(window, nullptr);
      window->close();
    });
  }
  bool visible(AppWindowKind kind) {
    return main_->run([&] {
      const auto* window = owner_->window(kind);
      return window && window->isVisible();
    });
  }
  std::vector<AppPresence> presence() {
    return main_->run([&] { return presence_; });
  }

 private:
  VelunorCore::testing::MainThread* main_ = nullptr;
  VelunorPlatform::Simulated::WindowServer server_{
      std::vector<VelunorPlatform::Screen>{{{0, 0, 1440, 900}, {0, 25, 1440, 850}}}};
  std::vector<AppPresence> presence_;
  // Last, so that its windows go before the server.
  std::shared_ptr<AppWindows> owner_;
};

struct SetupOwnerRoad : Testing::SetupWindowRoad {
  void SetUp() override {
    core = served();
    ASSERT_TRUE(core);
    screen = made(core);
    ASSERT_TRUE(screen);
    open([&] { return SetupSection::make(main.queue, screen, nullptr); });
    AppWindows::Stores stores;
    stores.flow = section;
    owner.make(main, windowClock, std::move(stores));
  }
  void TearDown() override {
    owner.drop();
    SetupWindowRoad::TearDown();
  }
  bool onSignIn() {
    return main.run([&] { return VelunorCore::testing::screens::signInPage(section->state()) != nullptr; });
  }

  std::shared_ptr<VelunorCore::Core> core;
  std::shared_ptr<VelunorCore::SetupScreen> screen;
  HostedOwner owner;
};

TEST_F(SetupOwnerRoad, AnIncompleteSetupShowsItsWindowInTheTaskbarUntilItsCloseButtonEndsIt) {
  owner.open(toSetup);
  ASSERT_TRUE(owner.visible(AppWindowKind::setup));
  ASSERT_TRUE(shows("setup.signIn.email"));
  EXPECT_EQ(owner.presence(), std::vector{AppPresence::regular});

  owner.close(AppWindowKind::setup);
  EXPECT_FALSE(owner.visible(AppWindowKind::setup));
  EXPECT_EQ(owner.presence(), (std::vector{AppPresence::regular, AppPresence::accessory}));
  // Closed on the first page, the setup keeps its place: opened again it
  // offers the same sign-in.
  EXPECT_TRUE(onSignIn());

  owner.open(toSetup);
  EXPECT_TRUE(owner.visible(AppWindowKind::setup));
  EXPECT_TRUE(shows("setup.signIn.email"));
  EXPECT_TRUE(onSignIn());
  EXPECT_EQ(owner.presence(), (std::vector{AppPresence::regular, AppPresence::accessory, AppPresence::regular}));
}

// Enrols the device and answers the bootstrap; nothing else is served.
class AccountHook final : public VelunorCore::HttpTransportHook {
 public:
  std::expected<void, VelunorCore::BoundaryError<VelunorCore::PortFailure>> send(
      const std::shared_ptr<VelunorCore::HttpRequest>& request,
      const std::shared_ptr<VelunorCore::HttpReply>& reply) override {
    if (!Testing::answeredAccount(*request, *reply)) {
      reply->finish(VelunorCore::HttpAnswer{404, Testing::bytesOf(R"({"_tag":"NotFound"})")});
    }
    return {};
  }
};

struct ReportOwnerRoad : Testing::CoreRoad<AccountHook> {
  ReportOwnerRoad() { build = VelunorCore::BuildFacts{"1.2.3", "42", "14.5"}; }
  void SetUp() override {
    CoreRoad::SetUp();
    if (HasFatalFailure()) return;
    main.run([&] {
      store = problemReportStore(main.queue, *core->problemReportScreen());
      heard(store);
    });
    AppWindows::Stores stores;
    stores.problemReport = store;
    owner.make(main, clock, std::move(stores));
  }
  void dropStores() override {
    owner.drop();
    store.reset();
  }
  // The draft, while the screen composes.
  const std::string* draft() const {
    const auto* compose = std::get_if<ProblemReportBody::compose>(&store->state().body.value);
    return compose ? &compose->text : nullptr;
  }

  std::shared_ptr<ProblemReportStore> store;
  HostedOwner owner;
};

TEST_F(ReportOwnerRoad, OpenedAgainTheReportKeepsItsDraftAndClosedItStartsAfresh) {
  owner.open(toReport);
  ASSERT_TRUE(owner.visible(AppWindowKind::problemReport));
  ASSERT_TRUE(waitUntil([&] { return draft() != nullptr; }));
  main.run([&] { store->send({VelunorCore::ProblemReportIntent::typed{"The bar froze"}}); });
  ASSERT_TRUE(waitUntil([&] { return draft() && *draft() == "The bar froze"; }));

  // A second request shows the same window over the same report.
  owner.open(toReport);
  ASSERT_TRUE(waitUntil([&] { return draft() != nullptr; }));
  EXPECT_EQ(main.run([&] { return *draft(); }), "The bar froze");

  owner.close(AppWindowKind::problemReport);
  EXPECT_FALSE(owner.visible(AppWindowKind::problemReport));
  EXPECT_TRUE(waitUntil([&] { return draft() && draft()->empty(); }));
}

struct UpdateOwnerRoad : Testing::SettingsRoad {
  UpdateOwnerRoad() : SettingsRoad(true) {}
  void SetUp() override {
    SettingsRoad::SetUp();
    if (HasFatalFailure()) return;
    AppWindows::Stores stores;
    stores.settings = section;
    owner.make(main, clock, std::move(stores));
  }
  void TearDown() override {
    owner.drop();
    SettingsRoad::TearDown();
  }
  bool updateShown(bool visible) {
    return waitUntil([&] { return section->state().update.visible == visible; });
  }

  HostedOwner owner;
};

TEST_F(UpdateOwnerRoad, TheUpdateWindowIsTheSettingsScreensToShowWhileItIsOpen) {
  ASSERT_TRUE(updateShown(false));
  owner.open(toCheck);
  ASSERT_TRUE(owner.visible(AppWindowKind::update));
  ASSERT_TRUE(updateShown(true));
  EXPECT_TRUE(main.run([&] { return section->state().update.manual; })) << "asked for by the person";

  owner.close(AppWindowKind::update);
  EXPECT_FALSE(owner.visible(AppWindowKind::update));
  EXPECT_TRUE(updateShown(false));
}

}  // namespace
}  // namespace VelunorPresentation::app_windows_road_test

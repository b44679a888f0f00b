// The main window's model over the pane screens of a test core whose every
// request goes to the harness's hook: what the sidebar selects reaches each
// screen as the intents the core derives from the pane event, the core's
// offer of snippets decides whether the snippets pane can stay selected, a
// settings row selects its pane in the settings screen, and an update the
// account requires shows the banner whose button asks the shell how.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorCore/generated/http_hook_objects.hpp"
#include "VelunorCore/generated/window_chrome_objects.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPresentation/main_window_model.hpp"
#include "VelunorPresentation/service_views.hpp"
#include "core_road.hpp"
#include "settings_road.hpp"
#include "support/bootstrap_samples.hpp"
#include "support/library_samples.hpp"

namespace VelunorPresentation::main_window_road_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace bootstrap = ::velunor::client::testing::bootstrap_samples;
namespace library = ::velunor::client::testing::library_samples;
using VelunorCore::MainPane;

// The harness's hook as the service behind every pane. The account's read
// offers snippets while `snippets` is set (the core offers the snippets pane
// only once an account read said so) and blocks the account on an update
// while `updateRequired` is; the libraries hold one word, one snippet and
// one template. The usage summary is not served.
class PanesHook final : public VelunorCore::HttpTransportHook, public Testing::HeardRequests {
 public:
  std::expected<void, VelunorCore::BoundaryError<VelunorCore::PortFailure>> send(
      const std::shared_ptr<VelunorCore::HttpRequest>& request,
      const std::shared_ptr<VelunorCore::HttpReply>& reply) override {
    const auto method = request->method();
    const auto target = request->target();
    heard(method + " " + target);
    const auto answer = [&](std::uint16_t status, const std::string& body) {
      reply->finish(VelunorCore::HttpAnswer{status, Testing::bytesOf(body)});
    };
    if (method == "POST" && target.starts_with("/v1/devices")) {
      answer(201, bootstrap::device(bootstrap::kFirstDevice));
    } else if (method != "GET") {
      answer(404, R"({"_tag":"NotFound"})");
    } else if (target.starts_with("/v1/bootstrap")) {
      const std::string members = R"(,"policyContract":"api-policy-2")" + std::string(bootstrap::kCapabilities) +
                                  (snippets ? std::string(bootstrap::kSnippets) : std::string()) +
                                  (updateRequired ? bootstrap::readiness("blocked") : std::string());
      answer(200, bootstrap::body("[" + bootstrap::device(bootstrap::kFirstDevice) + "]", members));
    } else if (target.starts_with("/v1/preferences")) {
      answer(200, bootstrap::preferences());
    } else if (target.starts_with("/v1/dictionary")) {
      answer(200, library::page({library::entry(1, "alpha")}, std::nullopt, 1));
    } else if (target.starts_with("/v1/snippets")) {
      answer(200, library::page({library::snippet(1, "sign off", "Kind regards")}, std::nullopt, 1));
    } else if (target.starts_with("/v1/templates")) {
      answer(200, library::templates_response(3));
    } else {
      answer(404, R"({"_tag":"NotFound"})");
    }
    return {};
  }

  std::atomic<bool> snippets{true};
  std::atomic<bool> updateRequired{false};
};

bool hasPane(const VelunorCore::ChromeState& chrome, MainPane pane) {
  return std::ranges::any_of(chrome.panes, [&](const VelunorCore::ChromePane& one) { return one.pane == pane; });
}

// The model as the window owner makes it, over the stores of the core's
// home, dictionary, snippets, templates, account, settings and service
// screens, all on the shell's main thread. The test plays the window owner
// and the sidebar: it sends the window's events and assigns the selection.
struct MainWindowRoad : Testing::CoreRoad<PanesHook> {
  void SetUp() override {
    CoreRoad::SetUp();
    if (HasFatalFailure()) return;
    auto settingsScreen = settings.screen(*core, false);
    ASSERT_TRUE(settingsScreen);
    main.run([&] {
      stores.home = homeStore(main.queue, *core->homeScreen());
      stores.dictionary = dictionaryStore(main.queue, *core->dictionaryScreen());
      stores.snippets = snippetsStore(main.queue, *core->snippetsScreen());
      stores.templates = templatesStore(main.queue, *core->templatesScreen(settings.chooser, settings.names));
      stores.account = accountStore(main.queue, *core->accountScreen());
      stores.settings = SettingsSection::make(main.queue, settingsScreen, nullptr, nullptr);
      stores.service = serviceStore(main.queue, *core->serviceScreen());
      heard(stores.home);
      heard(stores.dictionary);
      heard(stores.snippets);
      heard(stores.templates);
      heard(stores.account);
      heard(stores.settings->store);
      heard(stores.service);
      model = std::make_unique<MainWindowModel>(stores);
    });
  }
  void dropStores() override {
    model.reset();
    stores = {};
  }

  void select(std::optional<MainPane> pane) {
    main.run([&] { model->setSelection(pane); });
  }
  std::optional<MainPane> selection() {
    return main.run([&] { return model->selection(); });
  }
  VelunorCore::ChromeState chrome() {
    return main.run([&] { return model->chrome(); });
  }
  // Reads the account as the sidebar's account row does, and waits for the
  // core's snippets offer to follow that read.
  bool accountRead(bool snippetsOffered) {
    select(MainPane::account);
    return waitUntil([&] {
      return std::holds_alternative<VelunorCore::AccountBody::account>(stores.account->state().body.value) &&
             stores.snippets->state().offered == snippetsOffered;
    });
  }

  Testing::SettingsShellOnDisk settings{main.queue};
  MainWindowModel::Stores stores;
  std::unique_ptr<MainWindowModel> model;
};

TEST_F(MainWindowRoad, EachSelectedPaneReachesItsScreenAsTheCoresIntentsForTheEvent) {
  // The account's read is what offers snippets, so the account comes first.
  ASSERT_TRUE(accountRead(true));
  EXPECT_TRUE(hasPane(chrome(), MainPane::snippets));

  struct Case {
    MainPane pane;
    // How often the screen read what it reads when its pane is shown.
    std::function<std::size_t()> reads;
    // Whether it shows what it read.
    std::function<bool()> shows;
  };
  const auto requests = [this](const char* prefix) { return [this, prefix] { return hook->count(prefix); }; };
  const std::vector<Case> cases{
      {MainPane::snippets, requests("GET /v1/snippets"),
       [&] { return std::holds_alternative<VelunorCore::SnippetsBody::rows>(stores.snippets->state().body.value); }},
      {MainPane::templates, requests("GET /v1/templates"),
       [&] { return std::holds_alternative<VelunorCore::TemplatesBody::list>(stores.templates->state().body.value); }},
      {MainPane::dictionary, requests("GET /v1/dictionary"),
       [&] {
         return std::holds_alternative<VelunorCore::DictionaryBody::rows>(stores.dictionary->state().body.value);
       }},
      // Home was selected at creation without telling its screen; the
      // summary it reads is not served.
      {MainPane::home, requests("GET /v1/usage/summary"),
       [&] { return std::holds_alternative<VelunorCore::HomeBody::message>(stores.home->state().body.value); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.pane));
    EXPECT_EQ(c.reads(), 0U) << "nothing reached the screen before its pane was selected";
    select(c.pane);
    EXPECT_EQ(selection(), c.pane);
    EXPECT_EQ(chrome().shown, c.pane);
    EXPECT_TRUE(waitUntil([&] { return c.reads() > 0 && c.shows(); }));
  }

  // The general settings pane reads the login item each time it is shown.
  const auto logins = settings.log->of("login.status").size();
  select(MainPane::settings);
  EXPECT_EQ(chrome().shown, MainPane::settings);
  EXPECT_TRUE(settings.log->waitFor("login.status", logins + 1));
}

TEST_F(MainWindowRoad, SnippetsTheCoreStopsOfferingGiveWayToTheDictionary) {
  ASSERT_TRUE(accountRead(true));
  select(MainPane::snippets);
  ASSERT_TRUE(waitUntil(
      [&] { return std::holds_alternative<VelunorCore::SnippetsBody::rows>(stores.snippets->state().body.value); }));
  EXPECT_EQ(selection(), MainPane::snippets);

  // The next read of the account no longer offers them. The key window
  // refreshes the account; the view follows the flag's change.
  hook->snippets = false;
  main.run([&] { model->send(VelunorCore::PaneEvent{VelunorCore::PaneEvent::key{MainPane::snippets}}); });
  ASSERT_TRUE(waitUntil([&] { return !stores.snippets->state().offered; }));
  EXPECT_EQ(selection(), MainPane::snippets) << "the model leaves the pane only when told to";
  EXPECT_EQ(chrome().shown, MainPane::dictionary) << "the core already shows the dictionary in its place";
  EXPECT_FALSE(hasPane(chrome(), MainPane::snippets));

  main.run([&] { model->followSnippetsSwitch(); });
  EXPECT_EQ(selection(), MainPane::dictionary);
  EXPECT_EQ(chrome().shown, MainPane::dictionary);
  ASSERT_TRUE(waitUntil([&] {
    return std::holds_alternative<VelunorCore::DictionaryBody::rows>(stores.dictionary->state().body.value);
  }));

  // A click on where the snippets row was lands on the dictionary too.
  select(MainPane::snippets);
  EXPECT_EQ(selection(), MainPane::dictionary);
}

TEST_F(MainWindowRoad, ASettingsRowSelectsItsPaneInTheSettingsScreen) {
  struct Case {
    VelunorCore::SettingsPane pane;
    // What the screen reads when that pane is shown.
    const char* read;
  };
  // From home, then while the settings are already selected.
  for (const auto& c : {Case{VelunorCore::SettingsPane::shortcuts, "registration.reading"},
                        Case{VelunorCore::SettingsPane::general, "login.status"}}) {
    SCOPED_TRACE(static_cast<int>(c.pane));
    const auto before = settings.log->of(c.read).size();
    main.run([&] { model->show(c.pane); });
    EXPECT_EQ(selection(), MainPane::settings);
    ASSERT_TRUE(waitUntil([&] { return stores.settings->state().selection == c.pane; }));
    EXPECT_TRUE(settings.log->waitFor(c.read, before + 1));
    const auto shown = chrome();
    EXPECT_EQ(shown.shown, MainPane::settings);
    EXPECT_EQ(shown, main.run([&] {
      return VelunorCore::chromeState(VelunorCore::ChromeInputs{
          MainPane::settings, c.pane, stores.snippets->state().offered, stores.dictionary->state().badge,
          stores.snippets->state().badge, stores.service->state().email});
    })) << "the chrome names the settings pane the screen shows";
  }
}

TEST_F(MainWindowRoad, AnUpdateTheAccountRequiresShowsTheBannerWhoseButtonAsksHowToUpdate) {
  hook->updateRequired = true;
  ASSERT_TRUE(accountRead(true));
  ASSERT_TRUE(waitUntil([&] { return stores.service->state().banner == VelunorCore::ServiceBanner::updateRequired; }));
  const auto banner = main.run([&] { return stores.service->state(); });
  EXPECT_TRUE(banner.updateRequired);
  ASSERT_TRUE(banner.bannerSentence);
  ASSERT_TRUE(banner.bannerControl);
  EXPECT_EQ(banner.bannerControl->intent, VelunorCore::ServiceIntent::howToUpdate);

  // The banner over the model's service store: its button sends the
  // control's intent, and the core asks the shell to open the update.
  main.run([&] {
    window = std::make_unique<Views::ViewWindow>(main.queue, clock, "banner", [this] {
      return ServiceBannerView{model->service->state(),
                               [this](VelunorCore::ServiceIntent intent) { model->service->send(intent); }, &announcer}
          .body();
    });
  });
  EXPECT_TRUE(main.run([&] { return Views::Probe(main.queue, *window).press(banner.bannerControl->id); }));
  EXPECT_TRUE(
      screens.log->waitFor("navigate " + std::to_string(static_cast<int>(VelunorCore::ShellDestination::update))));
}

}  // namespace
}  // namespace VelunorPresentation::main_window_road_test

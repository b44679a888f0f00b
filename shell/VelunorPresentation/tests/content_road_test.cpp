#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "VelunorCore/generated/client_handles_objects.hpp"
#include "VelunorCore/generated/http_hook_objects.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPlatform/Views/Runtime/accessibility_tree.hpp"
#include "VelunorPresentation/account_views.hpp"
#include "VelunorPresentation/home_views.hpp"
#include "core/main_thread.hpp"
#include "core_road.hpp"
#include "support/bootstrap_samples.hpp"

namespace VelunorPresentation::content_road_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace samples = ::velunor::client::testing::bootstrap_samples;
using namespace VelunorCore;

constexpr const char* kUsage =
    R"({"period":{"start":"2024-05-01T00:00:00Z","end":"2024-06-01T00:00:00Z"},)"
    R"("entries":[{"metric":"words","unit":"words","quantity":1200}],)"
    R"("display":{"periodKind":"calendarMonth","words":1200,"dictationMinutes":9,"wordsPerMinute":133,"empty":false}})";

using Testing::bytesOf;

// The harness's hook: it enrolls the device, then answers the bootstrap
// and the usage summary, or fails them as an unreachable server while
// `down` is set.
class ServingHook final : public HttpTransportHook, public Testing::HeardRequests {
 public:
  std::expected<void, BoundaryError<PortFailure>> send(const std::shared_ptr<HttpRequest>& request,
                                                       const std::shared_ptr<HttpReply>& reply) override {
    const auto target = request->target();
    heard(request->method() + " " + target);
    if (request->method() == "POST" && target.starts_with("/v1/devices")) {
      reply->finish(HttpAnswer{201, bytesOf(samples::device(samples::kFirstDevice))});
    } else if (down) {
      reply->fail(VelunorShellSupport::TransportFailure::unavailable);
    } else if (target.starts_with("/v1/bootstrap")) {
      reply->finish(HttpAnswer{200, bytesOf(samples::body("[" + samples::device(samples::kFirstDevice) + "]"))});
    } else if (target.starts_with("/v1/usage/summary")) {
      reply->finish(HttpAnswer{200, bytesOf(kUsage)});
    } else {
      reply->finish(HttpAnswer{404, bytesOf(R"({"_tag":"NotFound"})")});
    }
    return {};
  }

  std::atomic<bool> down{true};
};

// The home and account panes over the screens of a test core whose every
// request goes to the hook, in windows on the shell's main thread. The
// test plays the main window's part: it tells a screen it is shown, as the
// window's pane signals do; the panes only draw and send their buttons'
// intents.
struct ContentRoad : Testing::CoreRoad<ServingHook> {
  void dropStores() override {
    home.reset();
    account.reset();
  }
  void showHome() {
    main.run([&] {
      home = homeStore(main.queue, *core->homeScreen());
      heard(home);
      window = std::make_unique<Views::ViewWindow>(main.queue, clock, "home", [this] {
        return HomePane{home, main.queue, &announcer}.body();
      });
      home->send(HomeIntent::shown);
    });
  }
  void showAccount() {
    main.run([&] {
      account = accountStore(main.queue, *core->accountScreen());
      heard(account);
      window = std::make_unique<Views::ViewWindow>(main.queue, clock, "account", [this] {
        return AccountPane{account, main.queue, &announcer}.body();
      });
      account->send(AccountIntent::shown);
    });
  }
  bool shows(const std::string& identifier) {
    return main.run([&] { return Views::Probe(main.queue, *window).exists(identifier); });
  }
  bool press(const std::string& identifier) {
    return main.run([&] { return Views::Probe(main.queue, *window).press(identifier); });
  }
  std::vector<std::string> spoken() {
    return main.run([&] { return announcer.announcements(); });
  }

  std::shared_ptr<HomeStore> home;
  std::shared_ptr<AccountStore> account;
};

TEST_F(ContentRoad, TheHomePaneShowsAFailedReadAndItsRetryBringsTheFigures) {
  showHome();
  ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<HomeBody::message>(home->state().body.value); }));
  const auto message = main.run([&] { return home->state(); });
  ASSERT_TRUE(message.chip);
  EXPECT_EQ(message.chip->tone, HomeChipTone::offline);
  ASSERT_TRUE(waitUntil([&] { return Views::Probe(main.queue, *window).exists("home.tryAgain"); }));
  ASSERT_TRUE(message.announcement);
  EXPECT_EQ(spoken(), std::vector<std::string>{*message.announcement}) << "the message replaced the first state";
  const auto reads = hook->count("GET /v1/usage/summary");

  hook->down = false;
  EXPECT_TRUE(press("home.tryAgain"));
  ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<HomeBody::figures>(home->state().body.value); }));
  EXPECT_GT(hook->count("GET /v1/usage/summary"), reads) << "the retry reached the core as its intent";
  EXPECT_FALSE(shows("home.tryAgain"));
  const auto figures = main.run([&] { return home->state(); });
  ASSERT_TRUE(figures.chip);
  EXPECT_EQ(figures.chip->tone, HomeChipTone::connected);
  // Each tile is read as the sentence the core wrote for it.
  const auto tiles = main.run([&] {
    std::vector<std::string> labels;
    std::function<void(const std::vector<Views::AccessibilityNode>&)> walk = [&](const auto& nodes) {
      for (const auto& node : nodes) {
        for (const auto& one : std::get<HomeBody::figures>(home->state().body.value).entries) {
          if (node.label == one.spoken) labels.push_back(node.label);
        }
        walk(node.children);
      }
    };
    walk(Views::accessibilityTree(window->root()));
    return labels;
  });
  EXPECT_EQ(tiles.size(), 3U);
}

TEST_F(ContentRoad, TheAccountPaneShowsAFailedReadItsRetryAndSendsTheReportButtonsIntent) {
  showAccount();
  ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<AccountBody::message>(account->state().body.value); }));
  ASSERT_TRUE(waitUntil([&] { return Views::Probe(main.queue, *window).exists("account.tryAgain"); }));
  EXPECT_FALSE(shows("account.usage"));
  EXPECT_TRUE(shows("account.reportProblem")) << "the report button stays under a message";
  const auto said = main.run([&] { return account->state().announcement; });
  ASSERT_TRUE(said);
  EXPECT_EQ(spoken(), std::vector<std::string>{*said});
  const auto reads = hook->count("GET /v1/bootstrap");

  hook->down = false;
  EXPECT_TRUE(press("account.tryAgain"));
  ASSERT_TRUE(waitUntil([&] {
    return std::holds_alternative<AccountBody::account>(account->state().body.value) &&
           Views::Probe(main.queue, *window).exists("account.usage");
  }));
  EXPECT_GT(hook->count("GET /v1/bootstrap"), reads);
  EXPECT_FALSE(shows("account.tryAgain"));
  const auto usage = main.run([&] { return Views::Probe(main.queue, *window).text("account.usage"); });
  EXPECT_EQ(usage, std::get<AccountBody::account>(main.run([&] { return account->state(); }).body.value).access.usage);

  EXPECT_TRUE(press("account.reportProblem"));
  EXPECT_TRUE(screens.log->waitFor("navigate " + std::to_string(static_cast<int>(ShellDestination::problemReport))));
}

}  // namespace
}  // namespace VelunorPresentation::content_road_test

// The settings panes that belong to the account, over a test core whose
// client talks to a scripted control API with this computer enrolled: the core
// reads the account when a pane is shown, and the panes show the read
// under way, its failure with the notice's retry, and the account once
// read; the Apps pane's add button makes the core ask the application
// chooser, answered through the simulated open panel.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Workspace/application_chooser.hpp"
#include "VelunorCore/generated/client_handles_objects.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPorts/app_choice_ports.hpp"
#include "VelunorPresentation/settings_pane_view.hpp"
#include "VelunorPresentation/settings_store.hpp"
#include "main_changes.hpp"
#include "run_awaitable.hpp"
#include "screens/settings_fixture.hpp"
#include "screens/setup_fixture.hpp"

namespace VelunorPresentation::account_panes_road_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace VelunorCore;
using VelunorCore::testing::screens::ControlApiCore;
using VelunorCore::testing::screens::SettingsCore;
namespace served_samples = VelunorCore::testing::screens::served_samples;
using Reply = ::velunor::client::testing::HttpReply;

constexpr const char* kBootstrap = "/v1/bootstrap";
constexpr const char* kIntents = "/v1/preferences/intents";
constexpr const char* kEditor = "com.example.editor";

// Holds each read of the account on the server until the test answers it;
// once closed, every read fails.
class HeldReads {
 public:
  Reply next() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !answers_.empty() || closed_; });
    if (answers_.empty()) return Reply::with_status(503);
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }
  void answer(Reply reply) {
    const std::scoped_lock lock(mutex_);
    answers_.push_back(std::move(reply));
    changed_.notify_all();
  }
  // Whether that many reads arrived; the limit only ends a failing test.
  bool arrived(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return arrived_ >= count; });
  }
  void close() {
    const std::scoped_lock lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Reply> answers_;
  std::size_t arrived_ = 0;
  bool closed_ = false;
};

// What a pane shows of the account: its loading flag, its message and the
// control of its notice.
struct AccountShows {
  bool loading;
  std::optional<std::string> message;
  std::optional<SettingsControl> noticeAction;
};
using PartOf = std::function<AccountShows(const SettingsState&)>;

// The settings pane frame in a window on the fixture's main thread, over a
// settings screen whose chooser and names are the application's adapters
// over the simulated desktop, where the editor is installed.
struct AccountPanesRoad : ControlApiCore<SettingsCore> {
  AccountPanesRoad() {
    api.on("GET", kBootstrap, [this](const ::velunor::client::testing::RecordedRequest&) { return reads.next(); });
    const std::string kept = std::string(R"([{"application":{"platform":"macos","bundleId":")") + kEditor +
                             R"("},"style":"off","contextEnabled":true}])";
    api.answer_in_turn("POST", kIntents, {Reply::with_status(200, served_samples::preferences(8, kept))});
  }
  ~AccountPanesRoad() override {
    reads.close();
    onMain([&] {
      window.reset();
      section.reset();
    });
    if (core) VelunorCore::testing::run(core->shutdownCompleted());
    onMain([&] { world.reset(); });
  }

  // The core, this computer enrolled, and the window on `pane`, not shown yet.
  void open(SettingsPane pane) {
    core = servedWith(identity, std::nullopt);
    ASSERT_TRUE(core);
    ASSERT_TRUE(VelunorCore::testing::run((*core->account())->enrollDevice("Studio", std::nullopt, std::nullopt)));
    prefs = preferences();
    onMain([&] {
      world = std::make_unique<VelunorPlatform::Simulated::World>(main);
      world->addApplication({kEditor, "Editor", 501, "/usr/share/applications/com.example.editor.desktop"});
    });
    auto ports = settings.ports(prefs->localSettings(), true);
    ports.chooser = std::make_shared<VelunorPorts::DesktopAppChooser>(
        std::make_shared<VelunorAgent::OpenPanelApplicationChooser>(world->workspace()), main);
    ports.names = std::make_shared<VelunorPorts::DesktopAppNames>(
        std::make_shared<VelunorAgent::WorkspaceApplicationNames>(world->workspace()), main);
    auto screen = core->settingsScreen(ports, std::nullopt, pane);
    ASSERT_TRUE(screen && *screen);
    onMain([&] {
      section = SettingsSection::make(main, *screen, nullptr, nullptr);
      section->store->onChange = [this, own = section->store->onChange](const SettingsState& state) {
        own(state);
        changes.told();
      };
      window = std::make_unique<Views::ViewWindow>(main, clock, "settings", [this] {
        return SettingsPaneView{section, "Settings"}.body();
      });
    });
  }

  void send(const SettingsIntent& intent) {
    onMain([&] { section->send(intent); });
  }
  // Blocks until `done`, asked on main after each change the store applied
  // there, holds.
  bool waitUntil(const std::function<bool()>& done) { return changes.waitUntil(done); }
  bool waitFor(const PartOf& part, const std::function<bool(const AccountShows&)>& done) {
    return waitUntil([&] { return done(part(section->state())); });
  }
  bool shows(const std::string& identifier) {
    bool found = false;
    onMain([&] { found = Views::Probe(main, *window).exists(identifier); });
    return found;
  }
  bool press(const std::string& identifier) {
    bool pressed = false;
    onMain([&] { pressed = Views::Probe(main, *window).press(identifier); });
    return pressed;
  }

  // The account as the server keeps it: this computer its first device.
  static Reply account() {
    const auto device = served_samples::device(served_samples::kFirstDevice);
    const std::string members =
        std::string(R"(,"policyContract":"api-policy-2")") + std::string(served_samples::kCapabilities);
    return Reply::with_status(200, served_samples::body("[" + device + "]", members));
  }
  std::string described(const PartOf& part) {
    std::string text;
    onMain([&] {
      const auto now = part(section->state());
      text = std::string(now.loading ? "loading" : "not loading") + ", message " + now.message.value_or("none") +
             ", action " + (now.noticeAction ? now.noticeAction->id : std::string("none")) + "; ";
    });
    return text;
  }
  std::string seen() const {
    std::string all;
    for (const auto& request : api.requests()) all += request.method + " " + request.target + "; ";
    return all;
  }

  HeldReads reads;
  VelunorPlatform::Simulated::ManualHostClock clock;
  std::unique_ptr<VelunorPlatform::Simulated::World> world;
  std::shared_ptr<Core> core;
  std::shared_ptr<DevicePreferences> prefs;
  std::shared_ptr<SettingsSection> section;
  std::unique_ptr<Views::ViewWindow> window;
  Testing::MainChanges changes{main};
};

TEST_F(AccountPanesRoad, EachAccountPaneShowsTheReadUnderWayItsFailureAndTheAccountOnceRead) {
  const struct {
    const char* name;
    SettingsPane pane;
    std::string prefix;
    PartOf part;
    // Shown only once the account is read.
    std::function<bool(const SettingsState&)> read;
  } panes[] = {
      {"writing style", SettingsPane::writingStyle, "settings.writingStyle",
       [](const SettingsState& s) {
         return AccountShows{s.writingStyle.loading, s.writingStyle.message, s.writingStyle.noticeAction};
       },
       [](const SettingsState& s) { return !s.writingStyle.toggles.empty(); }},
      {"apps", SettingsPane::apps, "settings.apps",
       [](const SettingsState& s) {
         return AccountShows{s.apps.loading, s.apps.message, s.apps.noticeAction};
       },
       [](const SettingsState& s) { return s.apps.chooseApp.has_value(); }},
      {"privacy", SettingsPane::privacy, "settings.privacy",
       [](const SettingsState& s) {
         return AccountShows{s.privacy.loading, s.privacy.message, s.privacy.noticeAction};
       },
       [](const SettingsState& s) { return s.privacy.context.has_value(); }},
  };
  for (const auto& row : panes) {
    SCOPED_TRACE(row.name);
    struct Row : AccountPanesRoad {
      void TestBody() override {}
    } road;
    road.open(row.pane);
    if (::testing::Test::HasFatalFailure()) return;
    const auto loading = row.prefix + ".loading";
    const auto notice = row.prefix + ".notice";

    // Shown: the core reads the account, and the pane shows it loading.
    road.send({SettingsIntent::shown{}});
    ASSERT_TRUE(road.reads.arrived(1)) << road.seen();
    ASSERT_TRUE(road.waitFor(row.part, [](const AccountShows& part) { return part.loading; }));
    EXPECT_TRUE(road.shows(loading));
    EXPECT_FALSE(road.shows(notice));

    // The read fails: the spinner goes, and the pane says so with the
    // core's offer to try again under it.
    road.reads.answer(Reply::with_status(500, R"({"_tag":"InternalServerError"})"));
    ASSERT_TRUE(road.waitFor(row.part,
                             [&](const AccountShows& part) {
                               return !part.loading && part.noticeAction &&
                                      part.message == "Velunor can't reach your account settings right now.";
                             }))
        << road.described(row.part) << road.seen();
    EXPECT_FALSE(road.shows(loading));
    EXPECT_TRUE(road.shows(notice));
    std::optional<SettingsControl> retry;
    road.onMain([&] { retry = row.part(road.section->state()).noticeAction; });
    ASSERT_TRUE(retry);
    EXPECT_TRUE(road.shows(retry->id));

    // The retry, pressed in the pane, reads again, and the account read shows.
    road.reads.answer(account());
    ASSERT_TRUE(road.press(retry->id));
    ASSERT_TRUE(road.reads.arrived(2));
    ASSERT_TRUE(road.waitUntil([&] {
      const auto& state = road.section->state();
      const auto part = row.part(state);
      return !part.loading && !part.message && row.read(state);
    }));
    EXPECT_FALSE(road.shows(loading));
    EXPECT_FALSE(road.shows(notice));
  }
}

TEST_F(AccountPanesRoad, TheAddButtonComesWithTheAccountAndAsksTheChooserThroughTheOpenPanel) {
  open(SettingsPane::apps);
  ASSERT_FALSE(HasFatalFailure());
  onMain([&] { world->answerOpenPanel("/usr/share/applications/com.example.editor.desktop"); });
  send({SettingsIntent::shown{}});
  ASSERT_TRUE(reads.arrived(1));
  ASSERT_TRUE(waitUntil([&] { return section->state().apps.loading; }));
  // No account yet, so nothing to add to.
  std::string add;
  onMain([&] {
    if (const auto& choose = section->state().apps.chooseApp) add = choose->id;
  });
  EXPECT_TRUE(add.empty()) << add;

  reads.answer(account());
  ASSERT_TRUE(waitUntil([&] {
    const auto& choose = section->state().apps.chooseApp;
    return !section->state().apps.loading && choose && choose->enabled;
  }));
  onMain([&] { add = section->state().apps.chooseApp->id; });
  ASSERT_TRUE(shows(add));
  // The panel picks the editor: the core keeps it as the account's new
  // application, which the pane then lists by its name.
  ASSERT_TRUE(press(add));
  ASSERT_TRUE(waitUntil([&] {
    const auto& rows = section->state().apps.rows;
    return rows.size() == 1 && rows.front().name == "Editor";
  }));
  const auto sent = api.requests("POST", kIntents);
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_NE(sent[0].body.find(kEditor), std::string::npos) << sent[0].body;
  bool listed = false;
  onMain([&] { listed = Views::Probe(main, *window).exists(section->state().apps.rows.front().context.id); });
  EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace VelunorPresentation::account_panes_road_test

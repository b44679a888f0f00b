// The account, home, problem report and settings screens over the real
// coordinator,
// caching and platform control clients, snapshot cache (its file in a
// temporary directory) and device credentials, against the client's
// scripted loopback control API.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "content_samples.hpp"
#include "settings_fixture.hpp"
#include "support/cache_samples.hpp"
#include "support/platform_harness.hpp"
#include "velunor/features/account/account_host.hpp"
#include "velunor/features/account/client_account.hpp"
#include "velunor/features/home/home_host.hpp"
#include "velunor/features/home/usage/client_usage.hpp"
#include "velunor/features/problem_report/problem_report_host.hpp"
#include "velunor/features/settings/host/settings_host.hpp"
#include "velunor/features/settings/source/selected_preferences.hpp"
#include "velunor/features/templates/templates_client_source.hpp"
#include "velunor/features/testing/app_ports.hpp"
#include "velunor/features/testing/content_ports.hpp"
#include "velunor/features/testing/recording_observer.hpp"
#include "velunor/features/testing/recording_ports.hpp"
#include "velunor/features/testing/settings_ports.hpp"

namespace velunor::features::content_roads_test {

namespace samples = testing::content_samples;
using client::testing::HttpReply;
using client::testing::Point;
using client::testing::RecordedRequest;
using service::ServiceInput;

constexpr std::string_view kUsage = "/v1/usage/summary";
constexpr std::string_view kReports = "/v1/problem-reports";
constexpr std::string_view kReceipt =
    R"({"reportId":"7d444840-9dc0-41d7-b2f1-8b4b2c6e7f10","status":"received","createdAt":"2024-05-14T12:00:00Z"})";

// Waits, on the host's revisions, until its state satisfies `holds`.
template <class Host, class Holds>
void until(const Host& host, Holds holds) {
  auto observer = std::make_shared<testing::RecordingObserver>();
  host.observe(observer);
  for (;;) {
    const auto revision = host.revision();
    if (holds(host.state())) return;
    ASSERT_TRUE(observer->wait_for(revision + 1));
  }
}

struct ContentRoad : client::testing::PlatformFixture {
  ContentRoad() {
    if (!enrolled()) enrol();
    provider->signed_in = true;
  }
  ports::ScreenPorts ports() const { return ports::ScreenPorts{formatter, navigator, opener, nullptr}; }
  std::filesystem::path file() const { return files->directory() / "snapshot-cache.v1.json"; }

  context::AppContext context{protocol::generated::Platform::macos, links::Links{}};
  std::shared_ptr<testing::NoticeRecorder> notices = testing::NoticeRecorder::spawn(runtime->handle(), context);
  std::shared_ptr<testing::GroupingFormatter> formatter = std::make_shared<testing::GroupingFormatter>();
  std::shared_ptr<testing::RecordingNavigator> navigator = std::make_shared<testing::RecordingNavigator>();
  std::shared_ptr<testing::RecordingLinkOpener> opener = std::make_shared<testing::RecordingLinkOpener>();
};

TEST_F(ContentRoad, TheAccountScreenSeesARevokedDeviceOnlyAfterItsCredentialsAreGone) {
  api.on("GET", kBootstrap, [](const RecordedRequest&) {
    return HttpReply::with_status(401, R"({"_tag":"DeviceProofRejected","reason":"deviceRevoked"})");
  });
  auto source = std::make_shared<account::ClientAccount>(platform);
  std::ostringstream described;
  source->write_debug(described);
  EXPECT_EQ(described.str(), "ClientAccount");
  auto host = account::AccountHost::spawn(
      runtime->handle(), account::AccountDependencies{wall, notices->link(), source, nullptr}, ports(), context);
  // What the cache held before.
  ASSERT_TRUE(run(cache.record_usage(samples::usage(R"("empty":true)"), std::nullopt, cache.issue())));
  ASSERT_TRUE(std::filesystem::exists(file()));
  host.send(account::AccountIntent::shown);
  const auto told = notices->wait_for(3);
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[1], service::notices::status(service::ServiceStatus::signInRequired));
  EXPECT_TRUE(std::holds_alternative<ServiceInput::Failed>(told[2].value));
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(enrolled(), std::nullopt);
  EXPECT_EQ(host.state().body,
            generated::AccountBody{generated::AccountBody::message{"Sign in again to keep dictating"}});
}

TEST_F(ContentRoad, TheAccountScreenShowsABootstrapOfEitherContract) {
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "platform");
    auto recorder = testing::NoticeRecorder::spawn(runtime->handle(), context);
    api.on("GET", kBootstrap,
           [this, legacy](const RecordedRequest&) { return ok(legacy ? legacy_answer() : platform_answer()); });
    auto host = account::AccountHost::spawn(
        runtime->handle(),
        account::AccountDependencies{wall, recorder->link(), std::make_shared<account::ClientAccount>(platform),
                                     nullptr},
        ports(), context);
    host.send(account::AccountIntent::shown);
    // None, then the readiness cleared, then ready.
    const auto told = recorder->wait_for(2);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], service::notices::status(service::ServiceStatus::ready));
    const auto state = host.state();
    ASSERT_TRUE(std::holds_alternative<generated::AccountBody::account>(state.body.value));
    EXPECT_EQ(state.diagnostics[0].id, "account.diagnostics.service");
  }
}

TEST_F(ContentRoad, TheHomePaneKeepsTheRecordedSummaryWhenTheNextReadIsRefused) {
  const std::string summary =
      samples::usage_json(R"("empty":false,"words":1200,"dictationMinutes":9,"wordsPerMinute":133)");
  api.answer_in_turn(
      "GET", kUsage,
      {ok(summary), HttpReply::with_status(422, R"({"_tag":"ValidationFailed","field":"period","rule":"format"})")});
  auto usage = std::make_shared<home::usage::ClientUsage>(caching);
  std::ostringstream described;
  usage->write_debug(described);
  EXPECT_EQ(described.str(), "velunor_features::home::usage::ClientUsage");
  auto host = home::HomeHost::spawn(runtime->handle(), usage, ports(), context, wall);
  host.send(home::HomeIntent::shown);
  until(host, [](const auto& shown) { return shown.chip.has_value(); });
  auto state = host.state();
  EXPECT_EQ(state.chip->title, "Connected");
  const auto& figures = std::get<generated::HomeBody::figures>(state.body.value).entries;
  EXPECT_EQ(figures[0].value, "1,200");
  // The fresh answer was recorded: the refused read that follows falls back to it.
  host.send(home::HomeIntent::shown);
  until(host, [](const auto& shown) { return shown.notice.has_value(); });
  state = host.state();
  EXPECT_EQ(state.notice, "Velunor couldn't read this month's numbers");
  EXPECT_EQ(std::get<generated::HomeBody::figures>(state.body.value).entries[0].value, "1,200");
  EXPECT_EQ(state.as_of, "As of date " + std::to_string(client::testing::CacheHarness::kNow) + " 1");
  ASSERT_EQ(state.controls.size(), 1u);
  EXPECT_EQ(state.controls[0].id, "home.tryAgain");
}

// A preferences source that answers one reading and counts the reads.
class CountedPreferences final : public settings::source::PreferencesSource {
 public:
  explicit CountedPreferences(Result<settings::readings::PreferencesReading> answer) : answer_(std::move(answer)) {}
  bool platform_identities() const override { return true; }
  boost::asio::awaitable<Result<settings::readings::PreferencesReading>> read(bool rediscover) const override {
    reads.push_back(rediscover);
    co_return answer_;
  }
  boost::asio::awaitable<Result<protocol::generated::Preferences>> apply_intent(
      protocol::generated::PlatformPreferenceIntentRequest) const override {
    co_return std::unexpected(client::error::ClientError::local(client::error::LocalFailure::invalidState));
  }
  boost::asio::awaitable<Result<protocol::generated::Preferences>> update(
      client::preferences::PreferencesPatch) const override {
    co_return std::unexpected(client::error::ClientError::local(client::error::LocalFailure::invalidState));
  }
  boost::asio::awaitable<Result<settings::readings::LocaleReading>> read_locale(bool) const override {
    co_return std::unexpected(client::error::ClientError::local(client::error::LocalFailure::invalidState));
  }
  mutable std::vector<bool> reads;

 private:
  Result<settings::readings::PreferencesReading> answer_;
};

// Preferences with the given profession member ("" for none).
protocol::generated::Preferences preferences_with(std::string_view profession, std::int64_t revision = 7) {
  std::string json = client::testing::cache_samples::preferences_json(revision);
  if (!profession.empty()) json.insert(json.size() - 1, R"(,"profession":")" + std::string(profession) + "\"");
  return client::testing::cache_samples::decoded<protocol::generated::Preferences>(json);
}

TEST_F(ContentRoad, TheProfessionIsTheRecordedOneWhenThereIsARecord) {
  using templates::ProfessionSlot;
  using Profession = protocol::generated::Profession;
  auto recorded = std::make_shared<templates::PlatformRecordedPreferences>(platform);
  auto held = [](auto call) -> boost::asio::awaitable<std::optional<ProfessionSlot>> {
    co_return co_await std::move(call);
  };

  // Nothing recorded: the preferences source is asked, without rediscovering.
  auto source = std::make_shared<CountedPreferences>(settings::readings::PreferencesReading{preferences_with("other")});
  templates::WithProfession unrecorded(nullptr, recorded, source);
  EXPECT_EQ(run(held(unrecorded.profession())), ProfessionSlot::of(Profession::other));
  EXPECT_EQ(source->reads, std::vector<bool>{false});
  auto failing = std::make_shared<CountedPreferences>(
      std::unexpected(client::error::ClientError::transport(client::error::TransportFailure::unavailable)));
  EXPECT_EQ(run(held(templates::WithProfession(nullptr, recorded, failing).profession())), ProfessionSlot::unknown());

  // A record answers, even one without a profession.
  struct Recorded {
    std::string member;
    std::int64_t revision;
    ProfessionSlot slot;
  };
  for (const auto& [member, revision, slot] : std::vector<Recorded>{{"", 7, ProfessionSlot::of(std::nullopt)},
                                                                    {"vet", 8, ProfessionSlot::of(Profession::vet)}}) {
    SCOPED_TRACE(member);
    run(cache.record_preferences(preferences_with(member, revision), cache.issue()));
    EXPECT_EQ(run(held(unrecorded.profession())), slot);
  }
  EXPECT_EQ(source->reads.size(), 1U) << "the record is enough";
}

struct ProblemReportRoad : ContentRoad {
  problem_report::ProblemReportHost spawn_report() {
    context = std::move(context).with_build(context::BuildFacts{"1.4.0", "812", "14.5"});
    return problem_report::ProblemReportHost::spawn(
        runtime->handle(),
        problem_report::ProblemReportClientParts{problem_report::ProblemReportClient{client, credentials}, provider},
        diagnostics, notices->link(), ports(), context);
  }
  // Opens the window, types and previews; waits for the review.
  void review(const problem_report::ProblemReportHost& host, std::string text) {
    using Intent = problem_report::ProblemReportIntent;
    host.send({Intent::opened{}});
    host.send({Intent::typed{std::move(text)}});
    host.send({Intent::preview{}});
    until(host, [](const auto& shown) { return shown.heading == "What will be sent"; });
  }
  std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics =
      std::make_shared<client::diagnostics::RecentDiagnostics>();
};

TEST_F(ProblemReportRoad, AReportCarriesThisDeviceAndItsReceiptIsShown) {
  using Intent = problem_report::ProblemReportIntent;
  api.answer_in_turn("POST", kReports, {HttpReply::with_status(201, std::string(kReceipt))});
  auto host = spawn_report();
  review(host, "It stopped.");
  const auto reviewed = host.state();
  const auto& rows = std::get<generated::ProblemReportBody::review>(reviewed.body.value).rows;
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[5].value, device_id().text());
  host.send({Intent::includeDescription{true}});
  host.send({Intent::send{}});
  until(host, [](const auto& shown) { return shown.heading == "Report sent"; });
  const auto sent = api.requests("POST", kReports);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].body.find("It stopped."), std::string::npos);
}

TEST_F(ProblemReportRoad, AReportPreparedForAnotherDeviceIsNeverSent) {
  using Intent = problem_report::ProblemReportIntent;
  auto host = spawn_report();
  review(host, "");
  // The device is enrolled anew under another id.
  ASSERT_TRUE(run(store->destroy()).has_value());
  ASSERT_TRUE(run(store->identity()).has_value());
  ASSERT_TRUE(run(store->record_enrollment(device_id('d'))).has_value());
  host.send({Intent::send{}});
  until(host, [](const auto& shown) { return !shown.heading.has_value(); });
  const auto state = host.state();
  EXPECT_EQ(state.controls[1].title, "Preview again");
  EXPECT_EQ(api.count("POST", kReports), 0u);
}

TEST_F(ProblemReportRoad, ATooLargeDescriptionAndADroppedAnswerEachHaveTheirWay) {
  using Intent = problem_report::ProblemReportIntent;
  struct Row {
    const char* name;
    HttpReply reply;
    std::optional<std::string> retry;  // none: back to compose, too long
  };
  const std::vector<Row> rows{
      {"description too large",
       HttpReply::with_status(413, R"({"_tag":"RequestTooLarge","limit":"description","maxBytes":4096})"),
       std::nullopt},
      {"dropped answer", HttpReply::dropping_at(Point::BeforeReply), "Send again"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    api.answer_in_turn("POST", kReports, {row.reply});
    auto host = spawn_report();
    review(host, "It stopped.");
    host.send({Intent::includeDescription{true}});
    host.send({Intent::send{}});
    if (row.retry) {
      until(host, [](const auto& shown) { return !shown.heading.has_value(); });
      EXPECT_EQ(host.state().controls[1].title, *row.retry);
    } else {
      until(host, [](const auto& state) {
        const auto* compose = std::get_if<generated::ProblemReportBody::compose>(&state.body.value);
        return compose != nullptr && compose->refusal.has_value();
      });
      const auto shown = host.state();
      const auto& compose = std::get<generated::ProblemReportBody::compose>(shown.body.value);
      EXPECT_EQ(compose.refusal, "That's too long to send. Shorten it, then preview again.");
      EXPECT_EQ(compose.text, "It stopped.");
    }
  }
}

// The settings window over the real preferences source. Its shell ports
// log and answer at once; the account is whatever the bootstrap answers.
struct SettingsRoad : ContentRoad {
  using I = generated::SettingsIntent;
  using Pane = generated::SettingsPane;
  static constexpr std::string_view kIntents = "/v1/preferences/intents";

  // The platform answer with `from` in its preferences replaced by `to`.
  std::string answer_with(std::string_view from, std::string_view to) const {
    std::string body = platform_answer();
    const auto at = body.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) body.replace(at, from.size(), to);
    return body;
  }

  settings::host::SettingsHost spawn(Pane pane) {
    settings::host::SettingsPorts p;
    p.local = std::make_shared<testing::LoggedLocalSettings>(log, settings::fixture::local());
    p.login = std::make_shared<testing::LoggedLoginItems>(log, generated::LoginStatus::off);
    p.registration = std::make_shared<testing::LoggedRegistration>(
        log, settings::fixture::registered(context::HoldKey::rightOption));
    p.keyboard = std::make_shared<testing::ScriptedKeyboard>();
    p.keys = std::make_shared<testing::RecordingKeysProbe>();
    p.platform = std::make_shared<testing::LoggedPlatformSettings>(log);
    p.chooser = chooser;
    p.names = names;
    return settings::host::SettingsHost::spawn(
        runtime->handle(), {monotonic, wall, std::make_shared<settings::source::SelectedPreferences>(platform), pane},
        std::move(p), ports(), context);
  }

  testing::SharedLog log = std::make_shared<testing::CallLog>();
  std::shared_ptr<testing::HeldAppChooser> chooser = std::make_shared<testing::HeldAppChooser>();
  std::shared_ptr<settings::AppNames> names = std::make_shared<testing::FixedAppNames>();
};

const generated::SettingsToggle* toggle(const generated::SettingsState& state, std::string_view id) {
  for (const auto& entry : state.writing_style.toggles) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

TEST_F(SettingsRoad, AStaleWritingSwitchShowsTheServersValueAfterTheReRead) {
  // Once the change is refused, the server holds a newer revision in which
  // another device turned emoji on.
  std::atomic<bool> refused{false};
  const std::string before = platform_answer();
  const std::string after = answer_with(R"("allowEmoji":false)", R"("allowEmoji":true)");
  api.on("GET", kBootstrap, [&](const RecordedRequest&) { return ok(refused ? after : before); });
  api.on("POST", kIntents, [&](const RecordedRequest&) {
    refused = true;
    return client::testing::ScriptedControlApi::error(409, R"({"_tag":"Conflict","reason":"revisionMismatch"})");
  });
  auto host = spawn(Pane::writingStyle);
  host.send({I::shown{}});
  host.send({I::accountShown{}});
  until(host, [](const auto& state) {
    const auto* digits = toggle(state, "settings.writingStyle.numbersAsDigits");
    return digits != nullptr && digits->enabled;
  });
  ASSERT_FALSE(toggle(host.state(), "settings.writingStyle.allowEmoji")->on);

  host.send({I::writing{generated::WritingSwitch::numbersAsDigits, true}});
  until(host, [](const auto& state) { return state.writing_style.message.has_value(); });
  const auto shown = host.state();
  EXPECT_EQ(shown.writing_style.message, "This setting changed elsewhere. This is its current value.");
  const auto* digits = toggle(shown, "settings.writingStyle.numbersAsDigits");
  const auto* emoji = toggle(shown, "settings.writingStyle.allowEmoji");
  ASSERT_TRUE(digits && emoji);
  EXPECT_FALSE(digits->on) << "the refused change is not shown as made";
  EXPECT_FALSE(digits->busy);
  EXPECT_TRUE(digits->enabled);
  EXPECT_TRUE(emoji->on) << "the server's value after the re-read";

  const auto sent = api.requests("POST", kIntents);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].body.find("numbersAsDigits"), std::string::npos) << sent[0].body;
  EXPECT_NE(sent[0].body.find(R"("revision":7)"), std::string::npos) << sent[0].body;
  EXPECT_GE(api.count("GET", kBootstrap), 2u);
}

// Two name requests in flight: the answer to the older one, arriving after
// the newer was asked, is never shown.
TEST_F(SettingsRoad, OnlyTheLatestApplicationNameRequestIsShown) {
  const auto app = R"([{"application":{"platform":"macos","bundleId":"com.example.editor"},"style":"casual",)"
                   R"("contextEnabled":true}])";
  api.on("GET", kBootstrap,
         [body = answer_with(R"("apps":[])", std::string(R"("apps":)") + app)](const RecordedRequest&) {
           return ok(body);
         });
  auto held = std::make_shared<testing::HeldAppNames>();
  names = held;
  auto host = spawn(Pane::apps);
  const auto named = [](std::string name) {
    return [name](const generated::SettingsState& state) {
      return state.apps.rows.size() == 1 && state.apps.rows[0].name == name;
    };
  };
  host.send({I::shown{}});
  ASSERT_EQ(held->asked.wait_for(1).size(), 1u);
  held->answer("Editor");
  until(host, named("Editor"));

  // Coming back to the app asks again, twice; the second waits behind the
  // first on the port queue.
  host.send({I::applicationActive{true}});
  ASSERT_EQ(held->asked.wait_for(2).size(), 2u);
  host.send({I::applicationActive{true}});
  held->answer("Stale");
  ASSERT_EQ(held->asked.wait_for(3).size(), 3u);
  // The older answer is in the inbox before this move.
  host.send({I::select{Pane::general}});
  until(host, [](const auto& state) { return state.selection == Pane::general; });
  const auto moved = host.state();
  ASSERT_EQ(moved.apps.rows.size(), 1u);
  EXPECT_EQ(moved.apps.rows[0].name, "Editor");

  held->answer("Fresh");
  until(host, named("Fresh"));
}

// An application chosen after a sign-out belongs to the account that left:
// the account read once signed in again adds nothing.
TEST_F(SettingsRoad, AnApplicationChosenAfterASignOutIsDropped) {
  answer_managed();
  auto host = spawn(Pane::apps);
  const auto can_choose = [](const generated::SettingsState& state) {
    return state.apps.choose_app && state.apps.choose_app->enabled && !state.apps.loading;
  };
  host.send({I::shown{}});
  until(host, can_choose);
  host.send({I::chooseApp{}});
  ASSERT_EQ(chooser->asked.wait_for(1).size(), 1u);

  // The answer comes after the sign-out; the window is shown again once
  // signed in again, and the fresh read settles the account.
  host.signed_out();
  ASSERT_TRUE(chooser->answer("com.example.editor"));
  host.send({I::shown{}});
  until(host, can_choose);
  const auto state = host.state();
  EXPECT_TRUE(state.apps.rows.empty());
  EXPECT_FALSE(state.apps.choose_app->busy);
  EXPECT_EQ(state.apps.message, std::nullopt);
  EXPECT_EQ(api.count("POST", kIntents), 0u);
}

}  // namespace velunor::features::content_roads_test

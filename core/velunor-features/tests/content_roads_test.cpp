// The account, home and problem report screens over the real coordinator,
// caching and platform control clients, snapshot cache (its file in a
// temporary directory) and device credentials, against the client's
// scripted loopback control API.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "content_samples.hpp"
#include "support/cache_samples.hpp"
#include "support/platform_harness.hpp"
#include "velunor/features/account/account_host.hpp"
#include "velunor/features/account/client_account.hpp"
#include "velunor/features/home/home_host.hpp"
#include "velunor/features/home/usage/client_usage.hpp"
#include "velunor/features/problem_report/problem_report_host.hpp"
#include "velunor/features/templates/templates_client_source.hpp"
#include "velunor/features/testing/content_ports.hpp"
#include "velunor/features/testing/recording_observer.hpp"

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
    api.on("GET", kBootstrap, [this, legacy](const RecordedRequest&) {
      return ok(legacy ? legacy_answer() : platform_answer());
    });
    auto host = account::AccountHost::spawn(
        runtime->handle(),
        account::AccountDependencies{wall, recorder->link(), std::make_shared<account::ClientAccount>(platform), nullptr},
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
  const std::string summary = samples::usage_json(R"("empty":false,"words":1200,"dictationMinutes":9,"wordsPerMinute":133)");
  api.answer_in_turn("GET", kUsage,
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
  boost::asio::awaitable<Result<protocol::generated::Preferences>> update(client::preferences::PreferencesPatch) const override {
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
  auto held = [](auto call) -> boost::asio::awaitable<std::optional<ProfessionSlot>> { co_return co_await std::move(call); };

  // Nothing recorded: the preferences source is asked, without rediscovering.
  auto source = std::make_shared<CountedPreferences>(settings::readings::PreferencesReading{preferences_with("other")});
  templates::WithProfession unrecorded(nullptr, recorded, source);
  EXPECT_EQ(run(held(unrecorded.profession())), ProfessionSlot::of(Profession::other));
  EXPECT_EQ(source->reads, std::vector<bool>{false});
  auto failing = std::make_shared<CountedPreferences>(std::unexpected(client::error::ClientError::transport(client::error::TransportFailure::unavailable)));
  EXPECT_EQ(run(held(templates::WithProfession(nullptr, recorded, failing).profession())), ProfessionSlot::unknown());

  // A record answers, even one without a profession.
  struct Recorded {
    std::string member;
    std::int64_t revision;
    ProfessionSlot slot;
  };
  for (const auto& [member, revision, slot] :
       std::vector<Recorded>{{"", 7, ProfessionSlot::of(std::nullopt)}, {"vet", 8, ProfessionSlot::of(Profession::vet)}}) {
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
       HttpReply::with_status(413, R"({"_tag":"RequestTooLarge","limit":"description","maxBytes":4096})"), std::nullopt},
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

}  // namespace velunor::features::content_roads_test

// The home pane: its reducer and record as tables of inputs against effects
// and records, and its host on the real screen runtime with a usage source
// that answers when the test says.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "content_samples.hpp"
#include "screen_fixture.hpp"
#include "velunor/async/wall_clock.hpp"
#include "velunor/features/home/home_host.hpp"
#include "velunor/features/home/state.hpp"
#include "velunor/features/home/usage/client_usage.hpp"
#include "velunor/features/testing/content_ports.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::home::home_test {

namespace samples = testing::content_samples;
using client::error::ClientError;
using generated::HomeBody;
using generated::HomeChipTone;
using generated::HomeState;
using ports::ShellDestination;
using protocol::generated::UsageSummaryResponse;
using Result = std::expected<UsageSummaryResponse, ClientError>;

constexpr std::string_view kFigures = R"("empty":false,"words":12345,"dictationMinutes":61,"wordsPerMinute":202)";
constexpr std::string_view kEmpty = R"("empty":true)";
const HomeFacts kDesktop{};
const HomeFacts kDesktopWithKey{false, false, context::HoldKey(context::HoldKey::fn)};
const HomeFacts kPhone{false, true, std::nullopt};

Result failure(ClientError error) { return std::unexpected(std::move(error)); }

HomeInput intent(HomeIntent intent, std::int64_t at = 0) { return {HomeInput::Intent{at, intent}}; }

CachedUsage stored(std::optional<std::string_view> display, std::int64_t at = 5000) {
  CachedUsage snapshot{samples::usage(display), at, {}, std::nullopt};
  return snapshot;
}

HomeInput cached(std::optional<CachedUsage> snapshot, std::uint64_t read = 1) {
  return {HomeInput::Cached{std::move(snapshot), read}};
}

HomeInput fresh(Result result, std::optional<CachedUsage> snapshot, std::uint64_t read = 1) {
  return {HomeInput::Read{std::move(result), std::move(snapshot), read}};
}

HomeEffect read_usage(std::uint64_t read) { return {HomeEffect::ReadUsage{read}}; }

const HomeCounts kCounts{12345, 61, 202};

TEST(HomeModel, ReadsOneAtATimeAndTakesOnlyTheAnswersOfTheReadInFlight) {
  HomeModel model(true, 100);
  EXPECT_EQ(model.reduce(intent(HomeIntent::shown, 200), kDesktop), std::vector{read_usage(1)});
  // A second shown while reading only moves the date.
  EXPECT_EQ(model.reduce(intent(HomeIntent::shown, 300), kDesktop), std::vector<HomeEffect>{});
  EXPECT_EQ(model.now(), 300);
  EXPECT_EQ(model.reduce(cached(stored(kFigures), 2), kDesktop), std::vector<HomeEffect>{});
  EXPECT_EQ(model.shown(), HomeShown{HomeShown::Waiting{ServiceStatus::checking}});
  model.reduce(cached(stored(kFigures)), kDesktop);
  EXPECT_EQ(model.shown(), (HomeShown{HomeShown::Figures{kCounts, 5000, ServiceStatus::checking}}));
  EXPECT_EQ(model.reading(), 1u);
  model.reduce(fresh(samples::usage(kFigures), stored(kFigures)), kDesktop);
  EXPECT_EQ(model.shown(), (HomeShown{HomeShown::Figures{kCounts, std::nullopt, ServiceStatus::ready}}));
  EXPECT_EQ(model.reading(), std::nullopt);
  // Late answers of a finished read are dropped.
  model.reduce(fresh(failure(samples::kOffline), std::nullopt), kDesktop);
  EXPECT_EQ(model.shown().status(), ServiceStatus::ready);
  EXPECT_EQ(model.reduce(intent(HomeIntent::shown, 400), kDesktop), std::vector{read_usage(2)});
}

TEST(HomeModel, AFreshAnswerOrAFailureDecidesWhatStays) {
  struct Row {
    const char* name;
    Result result;
    std::optional<CachedUsage> after;
    HomeShown shown;
  };
  const auto fn = context::HoldKey(context::HoldKey::fn);
  const std::vector<Row> rows{
      {"offline keeps the cached figures",
       failure(samples::kOffline),
       stored(kFigures),
       {HomeShown::Figures{kCounts, 5000, ServiceStatus::unreachable}}},
      {"offline with nothing stored",
       failure(samples::kOffline),
       std::nullopt,
       {HomeShown::Waiting{ServiceStatus::unreachable}}},
      {"offline over a stored summary without display",
       failure(samples::kOffline),
       stored(std::nullopt),
       {HomeShown::Unavailable{ServiceStatus::unreachable}}},
      {"offline over a stored first week",
       failure(samples::kOffline),
       stored(kEmpty),
       {HomeShown::FirstWeek{5000, ServiceStatus::unreachable, fn}}},
      {"signed out drops the stored figures",
       failure(samples::kUnauthenticated),
       stored(kFigures),
       {HomeShown::Waiting{ServiceStatus::signInRequired}}},
      {"cancelled leaves the cached figures",
       failure(samples::kCancelled),
       stored(kFigures),
       {HomeShown::Figures{kCounts, 5000, ServiceStatus::checking}}},
      {"a summary without display",
       samples::usage(std::nullopt),
       std::nullopt,
       {HomeShown::Unavailable{ServiceStatus::ready}}},
      {"a first week",
       samples::usage(kEmpty),
       std::nullopt,
       {HomeShown::FirstWeek{std::nullopt, ServiceStatus::ready, fn}}},
  };
  for (const Row& row : rows) {
    HomeModel model(true, 0);
    model.reduce(intent(HomeIntent::shown), kDesktopWithKey);
    model.reduce(cached(stored(kFigures)), kDesktopWithKey);
    // The key chosen when the read began is the one the first week shows.
    model.reduce(fresh(row.result, row.after), kDesktop);
    EXPECT_EQ(model.shown(), row.shown) << row.name;
    EXPECT_EQ(model.reading(), std::nullopt) << row.name;
  }
}

TEST(HomeModel, AnIntentActsOnlyWhenItIsTheOfferedOne) {
  struct Row {
    const char* name;
    HomeShown shown;
    HomeFacts facts;
    HomeIntent intent;
    std::vector<HomeEffect> effects;
  };
  const HomeFacts with_link{true, false, std::nullopt};
  const auto fn = context::HoldKey(context::HoldKey::fn);
  const std::vector<Row> rows{
      {"try again while ready",
       {HomeShown::Figures{kCounts, std::nullopt, ServiceStatus::ready}},
       kDesktop,
       HomeIntent::tryAgain,
       {}},
      {"try again while offline",
       {HomeShown::Waiting{ServiceStatus::unreachable}},
       kDesktop,
       HomeIntent::tryAgain,
       {read_usage(2)}},
      {"try again without display",
       {HomeShown::Unavailable{ServiceStatus::ready}},
       kDesktop,
       HomeIntent::tryAgain,
       {read_usage(2)}},
      {"sign in while offline", {HomeShown::Waiting{ServiceStatus::unreachable}}, kDesktop, HomeIntent::signIn, {}},
      {"sign in while signed out",
       {HomeShown::Waiting{ServiceStatus::signInRequired}},
       kDesktop,
       HomeIntent::signIn,
       {HomeEffect{HomeEffect::Navigate{ShellDestination::setup}}}},
      {"manage account without a link",
       {HomeShown::Waiting{ServiceStatus::accountDeletionPending}},
       kDesktop,
       HomeIntent::manageAccount,
       {}},
      {"manage account with a link",
       {HomeShown::Waiting{ServiceStatus::accountDeletionPending}},
       with_link,
       HomeIntent::manageAccount,
       {HomeEffect{HomeEffect::OpenAccountPage{}}}},
      {"finish setup in a first week without a key",
       {HomeShown::FirstWeek{std::nullopt, ServiceStatus::ready, {}}},
       kDesktop,
       HomeIntent::finishSetup,
       {HomeEffect{HomeEffect::Navigate{ShellDestination::setup}}}},
      {"finish setup with a key",
       {HomeShown::FirstWeek{std::nullopt, ServiceStatus::ready, fn}},
       kDesktopWithKey,
       HomeIntent::finishSetup,
       {}},
      {"open settings on the desktop",
       {HomeShown::Waiting{ServiceStatus::checking}},
       kDesktop,
       HomeIntent::openSettings,
       {}},
  };
  for (const Row& row : rows) {
    // Bring the model to the row's state through a read of its own.
    HomeModel model(true, 0);
    model.reduce(intent(HomeIntent::shown), row.facts);
    const auto& shown = row.shown.value;
    Result result = samples::usage(kFigures);
    std::optional<CachedUsage> after;
    if (std::holds_alternative<HomeShown::Unavailable>(shown)) result = samples::usage(std::nullopt);
    if (std::holds_alternative<HomeShown::FirstWeek>(shown)) result = samples::usage(kEmpty);
    if (const auto* waiting = std::get_if<HomeShown::Waiting>(&shown)) {
      switch (waiting->status.value()) {
        case ServiceStatus::unreachable:
          result = failure(samples::kOffline);
          break;
        case ServiceStatus::signInRequired:
          result = failure(samples::kUnauthenticated);
          break;
        case ServiceStatus::accountDeletionPending:
          result = failure(samples::api(R"({"_tag":"Forbidden","reason":"accountDeletionPending"})"));
          break;
        default:
          break;
      }
    }
    if (row.shown.status() != ServiceStatus::checking) model.reduce(fresh(result, after), row.facts);
    ASSERT_EQ(model.shown(), row.shown) << row.name;
    EXPECT_EQ(model.reduce(intent(row.intent), row.facts), row.effects) << row.name;
  }
}

TEST(HomeModel, WithoutAUsageSourceNothingIsRead) {
  HomeModel model(false, 0);
  EXPECT_EQ(model.reduce(intent(HomeIntent::shown), kDesktop), std::vector<HomeEffect>{});
  EXPECT_EQ(model.shown(), HomeShown{HomeShown::Waiting{ServiceStatus::unsupportedBuild}});
  EXPECT_EQ(model.offered(kDesktop), std::nullopt);
}

TEST(HomeModel, OpensTheKeyboardSettingsOnlyOnThePhoneWithoutFullAccess) {
  HomeModel model(true, 0);
  model.reduce({HomeInput::FullAccess{true}}, kPhone);
  EXPECT_EQ(model.reduce(intent(HomeIntent::openSettings), kDesktop), std::vector<HomeEffect>{});
  EXPECT_EQ(model.reduce(intent(HomeIntent::openSettings), kPhone),
            std::vector{HomeEffect{HomeEffect::Navigate{ShellDestination::keyboardSettings}}});
  model.reduce({HomeInput::FullAccess{false}}, kPhone);
  EXPECT_EQ(model.reduce(intent(HomeIntent::openSettings), kPhone), std::vector<HomeEffect>{});
}

// The records of the pane's situations.

HomeModel model_after(std::vector<HomeInput> inputs, const HomeFacts& facts, bool has_usage = true) {
  HomeModel model(has_usage, 1000);
  for (auto& input : inputs) model.reduce(std::move(input), facts);
  return model;
}

TEST(HomeState, ShowsEachSituation) {
  testing::GroupingFormatter formatter;
  const std::string date = "date 1000 0";
  {
    SCOPED_TRACE("before any read");
    const auto state = state::of(model_after({}, kDesktop), kDesktop, formatter);
    EXPECT_EQ(state.heading, "Home");
    EXPECT_EQ(state.date, date);
    EXPECT_EQ(state.body, HomeBody{HomeBody::reading{"Reading this month's numbers"}});
    EXPECT_EQ(state.chip, std::nullopt);
    EXPECT_EQ(state.refreshing, std::nullopt);
    EXPECT_TRUE(state.controls.empty());
    EXPECT_EQ(state.announcement, std::nullopt);
  }
  {
    SCOPED_TRACE("without a server client");
    const auto state = state::of(model_after({intent(HomeIntent::shown, 1000)}, kDesktop, false), kDesktop, formatter);
    EXPECT_EQ(state.body, HomeBody{HomeBody::message{"This build of Velunor can't dictate"}});
    EXPECT_EQ(state.announcement, "This build of Velunor can't dictate");
    EXPECT_EQ(state.notice, std::nullopt);
    EXPECT_TRUE(state.controls.empty());
  }
  {
    SCOPED_TRACE("the cached figures while reading");
    const auto state = state::of(model_after({intent(HomeIntent::shown, 1000), cached(stored(kFigures))}, kDesktop),
                                 kDesktop, formatter);
    const std::vector<generated::HomeFigure> figures{
        {"12,345", std::nullopt, "words this month", "12,345 words this month"},
        {"61", "min", "dictating this month", "61 min dictating this month"},
        {"202", std::nullopt, "words a minute", "202 words a minute"},
    };
    EXPECT_EQ(state.body, HomeBody{HomeBody::figures{figures}});
    EXPECT_EQ(state.as_of, "As of date 5000 1");
    EXPECT_EQ(state.refreshing, "Reading this month's numbers");
    EXPECT_EQ(state.chip, std::nullopt);
    EXPECT_TRUE(state.controls.empty());
  }
  {
    SCOPED_TRACE("fresh figures");
    const auto state = state::of(
        model_after({intent(HomeIntent::shown, 1000), cached(stored(kFigures)), fresh(samples::usage(kFigures), {})},
                    kDesktop),
        kDesktop, formatter);
    EXPECT_EQ(state.chip, (generated::HomeChip{HomeChipTone::connected, "Connected"}));
    EXPECT_EQ(state.as_of, std::nullopt);
    EXPECT_EQ(state.refreshing, std::nullopt);
  }
  {
    SCOPED_TRACE("offline over the cached figures");
    const auto state = state::of(model_after({intent(HomeIntent::shown, 1000), cached(stored(kFigures)),
                                              fresh(failure(samples::kOffline), stored(kFigures))},
                                             kDesktop),
                                 kDesktop, formatter);
    EXPECT_TRUE(std::holds_alternative<HomeBody::figures>(state.body.value));
    EXPECT_EQ(state.as_of, "As of date 5000 1");
    EXPECT_EQ(state.chip, (generated::HomeChip{HomeChipTone::offline, "Offline"}));
    EXPECT_EQ(state.notice, "Velunor's service didn't answer");
    EXPECT_EQ(state.announcement, "Velunor's service didn't answer");
    ASSERT_EQ(state.controls.size(), 1u);
    EXPECT_EQ(state.controls[0].id, "home.tryAgain");
    EXPECT_EQ(state.controls[0].title, "Try again");
  }
  {
    SCOPED_TRACE("signed out over the cached figures");
    const auto state = state::of(model_after({intent(HomeIntent::shown, 1000), cached(stored(kFigures)),
                                              fresh(failure(samples::kUnauthenticated), stored(kFigures))},
                                             kDesktop),
                                 kDesktop, formatter);
    EXPECT_EQ(state.body, HomeBody{HomeBody::message{"Sign in again to keep dictating"}});
    EXPECT_EQ(state.notice, std::nullopt);
    EXPECT_EQ(state.announcement, "Sign in again to keep dictating");
    ASSERT_EQ(state.controls.size(), 1u);
    EXPECT_EQ(state.controls[0],
              (generated::HomeControl{
                  "home.signIn", "Sign in", {generated::ControlRole::secondary{}}, HomeIntent::signIn, true, false}));
  }
  {
    SCOPED_TRACE("a summary without display");
    const auto state = state::of(
        model_after({intent(HomeIntent::shown, 1000), cached({}), fresh(samples::usage(std::nullopt), {})}, kDesktop),
        kDesktop, formatter);
    EXPECT_EQ(state.body, HomeBody{HomeBody::message{"Usage isn't available right now."}});
    EXPECT_EQ(state.chip, (generated::HomeChip{HomeChipTone::connected, "Connected"}));
    ASSERT_EQ(state.controls.size(), 1u);
    EXPECT_EQ(state.controls[0].id, "home.tryAgain");
  }
  {
    SCOPED_TRACE("a figure without a count");
    const auto state =
        state::of(model_after({intent(HomeIntent::shown, 1000), cached({}),
                               fresh(samples::usage(R"("empty":false,"words":7,"wordsPerMinute":3)"), {})},
                              kDesktop),
                  kDesktop, formatter);
    const auto& figures = std::get<HomeBody::figures>(state.body.value).entries;
    ASSERT_EQ(figures.size(), 3u);
    EXPECT_EQ(figures[1], (generated::HomeFigure{"\u2014", std::nullopt, "dictating this month",
                                                 "dictating this month, not counted yet"}));
  }
}

TEST(HomeState, TheFirstWeekLineDependsOnThePlatformAndTheKey) {
  testing::GroupingFormatter formatter;
  using Line = generated::HomeFirstWeekLine;
  const auto first_week = [&](const HomeFacts& facts) {
    const auto model = model_after({intent(HomeIntent::shown), cached({}), fresh(samples::usage(kEmpty), {})}, facts);
    return state::of(model, facts, formatter);
  };
  {
    const auto state = first_week(kDesktop);
    EXPECT_EQ(
        state.body,
        (HomeBody{HomeBody::firstWeek{"Nothing dictated yet", Line{Line::notSetUp{"Velunor isn't set up yet"}}}}));
    ASSERT_EQ(state.controls.size(), 1u);
    EXPECT_EQ(state.controls[0].title, "Finish setting up Velunor");
  }
  {
    const auto state = first_week(kDesktopWithKey);
    const auto& line = std::get<HomeBody::firstWeek>(state.body.value).line;
    EXPECT_EQ(line, (Line{Line::keyed{protocol::copy::home_first_week_body_segments("fn")}}));
    EXPECT_EQ(std::get<Line::keyed>(line.value).segments.front().value,
              "Open any app, put your cursor in a text field and hold ");
    EXPECT_TRUE(state.controls.empty());
  }
  {
    // Among a Wayland session's X11 programs the key is promised there only.
    protocol::copy::use_x11_programs_only(true);
    const auto state = first_week(kDesktopWithKey);
    protocol::copy::use_x11_programs_only(false);
    const auto& line = std::get<HomeBody::firstWeek>(state.body.value).line;
    EXPECT_EQ(std::get<Line::keyed>(line.value).segments.front().value,
              "Open an X11 program, put your cursor in a text field and hold ");
  }
  {
    const auto state = first_week(kPhone);
    const auto& line = std::get<HomeBody::firstWeek>(state.body.value).line;
    EXPECT_EQ(line,
              (Line{Line::keyed{{protocol::copy::TextSegment::text(protocol::copy::home_phone_first_week_body())}}}));
    EXPECT_TRUE(state.controls.empty());
  }
  // Where the desktop lets no key be heard, the stored key is named nowhere:
  // the line says why none is heard and what to do, and offers nothing.
  using protocol::copy::Vocabulary;
  for (const auto& [vocabulary, remedy] : {std::pair{Vocabulary::gnomeWithoutGlobalKeys, "GNOME on Xorg"},
                                           std::pair{Vocabulary::xdgDesktopWithoutGlobalKeys, "an X11 session"}}) {
    SCOPED_TRACE(protocol::copy::name(vocabulary));
    protocol::copy::use_vocabulary(vocabulary);
    const auto state = first_week(kDesktopWithKey);
    const auto said = protocol::copy::no_talk_key_here_with_remedy();
    protocol::copy::use_vocabulary(Vocabulary::mac);
    const auto& line = std::get<HomeBody::firstWeek>(state.body.value).line;
    ASSERT_TRUE(std::holds_alternative<Line::keyed>(line.value));
    const auto& segments = std::get<Line::keyed>(line.value).segments;
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0], protocol::copy::TextSegment::text(said));
    EXPECT_NE(segments[0].value.find("Velunor can't hear a talk key here. To talk, sign in to"), std::string::npos);
    EXPECT_NE(segments[0].value.find(remedy), std::string::npos);
    EXPECT_TRUE(state.controls.empty());
  }
}

TEST(HomeState, ThePhoneWarnsWithoutFullAccess) {
  testing::GroupingFormatter formatter;
  auto model = model_after({{HomeInput::FullAccess{true}}}, kPhone);
  const auto state = state::of(model, kPhone, formatter);
  ASSERT_TRUE(state.banner);
  EXPECT_EQ(state.banner->heading, protocol::copy::home_phone_full_access_off_heading());
  EXPECT_EQ(state.banner->action, (generated::HomeControl{"home.openSettings",
                                                          "Open Settings",
                                                          {generated::ControlRole::primary{}},
                                                          HomeIntent::openSettings,
                                                          true,
                                                          false}));
  EXPECT_EQ(state::of(model, kDesktop, formatter).banner, std::nullopt);
  model.reduce({HomeInput::FullAccess{false}}, kPhone);
  EXPECT_EQ(state::of(model, kPhone, formatter).banner, std::nullopt);
}

// The host over a usage source whose answers the test gives.

class HeldUsage final : public UsageSource {
 public:
  boost::asio::awaitable<std::optional<CachedUsage>> cached() const override {
    if (cache_fails) throw std::runtime_error("the store could not be read");
    auto answered = co_await stored.call();
    if (!answered) co_return std::nullopt;
    co_return std::move(*answered);
  }
  boost::asio::awaitable<Result> read() const override {
    auto answered = co_await reads.call();
    if (!answered) co_return std::unexpected(ClientError::cancelled());
    co_return std::move(*answered);
  }
  void write_debug(std::ostream& out) const override { out << "HeldUsage"; }

  bool cache_fails = false;
  mutable testing::HeldCalls<std::optional<CachedUsage>> stored;
  mutable testing::HeldCalls<Result> reads;
};

class FixedWallClock final : public async::WallClock {
 public:
  std::int64_t epoch_milliseconds() const override { return 1000; }
  void write_debug(std::ostream& out) const override { out << "FixedWallClock"; }
};

struct HomeHostTest : testing::ScreenTest {
  HomeHost spawn_home(std::shared_ptr<const UsageSource> source) {
    return HomeHost::spawn(runtime_->handle(), std::move(source),
                           ports::ScreenPorts{formatter, navigator, opener, nullptr}, context_,
                           std::make_shared<FixedWallClock>());
  }
  std::shared_ptr<testing::GroupingFormatter> formatter = std::make_shared<testing::GroupingFormatter>();
  std::shared_ptr<testing::RecordingNavigator> navigator = std::make_shared<testing::RecordingNavigator>();
  std::shared_ptr<testing::RecordingLinkOpener> opener = std::make_shared<testing::RecordingLinkOpener>();
};

TEST_F(HomeHostTest, ShowsTheCachedSummaryFirstThenTheFreshOne) {
  auto usage = std::make_shared<HeldUsage>();
  auto host = spawn_home(usage);
  auto observer = observe_with(host);
  host.send(HomeIntent::shown);
  host.send(HomeIntent::shown);
  ASSERT_TRUE(usage->stored.wait_for_calls(1));
  ASSERT_TRUE(usage->stored.answer(stored(kFigures)));
  ASSERT_TRUE(observer->wait_for(2));
  EXPECT_EQ(host.state().refreshing, "Reading this month's numbers");
  EXPECT_EQ(host.state().as_of, "As of date 5000 1");
  ASSERT_TRUE(usage->reads.wait_for_calls(1));
  ASSERT_TRUE(usage->reads.answer(samples::usage(kFigures)));
  ASSERT_TRUE(usage->stored.wait_for_calls(2));
  ASSERT_TRUE(usage->stored.answer(stored(kFigures)));
  ASSERT_TRUE(observer->wait_for(3));
  EXPECT_EQ(host.state().chip, (generated::HomeChip{HomeChipTone::connected, "Connected"}));
  // Two shown intents started one read.
  EXPECT_EQ(usage->reads.calls(), 1u);
}

TEST_F(HomeHostTest, AStoreThatCannotBeReadStillEndsTheRead) {
  auto usage = std::make_shared<HeldUsage>();
  usage->cache_fails = true;
  usage->reads.answer_inline(failure(samples::kOffline));
  auto host = spawn_home(usage);
  auto observer = observe_with(host);
  host.send(HomeIntent::shown);
  ASSERT_TRUE(observer->wait_for(2));
  EXPECT_EQ(host.state().body, HomeBody{HomeBody::message{"Velunor's service didn't answer"}});
  // The read is over: trying again reads again.
  host.send(HomeIntent::tryAgain);
  ASSERT_TRUE(usage->reads.wait_for_calls(2));
}

TEST_F(HomeHostTest, NavigatesAndOpensTheAccountPageOffTheScreen) {
  context_ = context::AppContext(protocol::generated::Platform::macos,
                                 links::Links::checked("https://velunor.example/account", std::nullopt, std::nullopt));
  auto usage = std::make_shared<HeldUsage>();
  usage->stored.answer_inline(std::nullopt);
  usage->reads.answer_inline(failure(samples::api(R"({"_tag":"Forbidden","reason":"accountDeletionPending"})")));
  auto host = spawn_home(usage);
  auto observer = observe_with(host);
  host.send(HomeIntent::shown);
  ASSERT_TRUE(observer->wait_for(2));
  host.send(HomeIntent::signIn);  // not offered
  host.send(HomeIntent::manageAccount);
  EXPECT_EQ(opener->opened.wait_for(1), std::vector<std::string>{"https://velunor.example/account"});
  EXPECT_TRUE(navigator->opened.values().empty());
}

TEST_F(HomeHostTest, WithoutASourceShowsTheBuildCannotDictate) {
  auto host = spawn_home(nullptr);
  EXPECT_EQ(host.state().body, HomeBody{HomeBody::message{"This build of Velunor can't dictate"}});
  EXPECT_TRUE(host.state().controls.empty());
}

}  // namespace velunor::features::home::home_test

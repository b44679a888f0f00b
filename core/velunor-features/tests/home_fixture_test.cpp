// The home pane's examples: tokens answering its usage reads showing by
// showing, the snapshot cache the reads leave behind, the phone's extra
// entry, and the home state's snapshot lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_documents.hpp"
#include "velunor/features/home/state.hpp"
#include "velunor/features/testing/fixture/catalogue_context.hpp"
#include "velunor/features/testing/home/home_fixture.hpp"
#include "velunor/features/testing/home/home_lines.hpp"
#include "velunor/features/testing/plain_formatter.hpp"

namespace velunor::features::home::fixture_test {

using generated::HomeBanner;
using generated::HomeBody;
using generated::HomeChip;
using generated::HomeChipTone;
using generated::HomeControl;
using generated::HomeFigure;
using generated::HomeFirstWeekLine;
using generated::HomeState;
using protocol::copy::TextSegment;
using protocol::generated::Platform;

constexpr std::int64_t kNow = 1717243200000;
const HomeCounts kCounts{12345, 61, 202};

std::string usage(std::string_view display) {
  return R"({"value":{"period":{"start":"2024-06-01T00:00:00Z","end":"2024-07-01T00:00:00Z"},"entries":[],)"
         R"("display":{"periodKind":"calendarMonth",)" +
         std::string(display) + "}}}";
}

// A document with the summaries "month" (figures) and "new" (first week),
// the failures "revoked" (the cache erases itself), "busy" and "gone" (an
// empty name), and the given cases.
std::string document(std::string_view cases, std::string_view summaries_extra = "") {
  return R"({"nowEpochMs":)" + std::to_string(kNow) + R"(,"summaries":{"month":)" +
         usage(R"("empty":false,"words":12345,"dictationMinutes":61,"wordsPerMinute":202)") + R"(,"new":)" +
         usage(R"("empty":true)") + std::string(summaries_extra) +
         R"(},"failures":{"revoked":{"status":401,"value":{"_tag":"DeviceProofRejected","reason":"deviceRevoked"}},)"
         R"("busy":{"status":429,"value":{"_tag":"RateLimited","retryAfterMs":1000}}},"cases":[)" +
         std::string(cases) + "]}";
}

std::string one_case(std::string_view reads, bool available = true, std::string_view key = "null",
                     std::string_view id = "case") {
  return R"({"id":")" + std::string(id) + R"(","state":"","status":"","available":)" + (available ? "true" : "false") +
         R"(,"key":)" + std::string(key) + R"(,"reads":)" + std::string(reads) + "}";
}

HomeFixture parsed(const std::string& text) {
  auto fixture = HomeFixture::parse(text);
  EXPECT_TRUE(fixture) << text;
  return fixture ? std::move(*fixture) : HomeFixture{};
}

TEST(HomeFixture, AnswersEachShowingsReadAndRemembersWhatTheCacheWouldHold) {
  struct Case {
    std::string name;
    std::string reads;
    bool available;
    HomeShown shown;
    // The read left in flight, if any.
    std::optional<std::uint64_t> pending;
  };
  const HomeShown checking{HomeShown::Waiting{ServiceStatus::checking}};
  const HomeShown remembered_while_reading{HomeShown::Figures{kCounts, kNow, ServiceStatus::checking}};
  const std::vector<Case> cases{
      {"no showings: the model as created", "[]", true, checking, std::nullopt},
      {"no showings without a usage source",
       "[]",
       false,
       {HomeShown::Waiting{ServiceStatus::unsupportedBuild}},
       std::nullopt},
      {"a summary",
       R"([["summary:month"]])",
       true,
       {HomeShown::Figures{kCounts, std::nullopt, ServiceStatus::ready}},
       std::nullopt},
      {"the last token decides",
       R"([["failure:busy","summary:new"]])",
       true,
       {HomeShown::FirstWeek{std::nullopt, ServiceStatus::ready, std::nullopt}},
       std::nullopt},
      {"an empty showing is a transport failure, not a pending read",
       "[[]]",
       true,
       {HomeShown::Waiting{ServiceStatus::unreachable}},
       std::nullopt},
      {"a summary then hold leaves the read pending and remembers nothing", R"([["summary:month","hold"]])", true,
       checking, 1},
      {"a later showing's cached reading is the earlier summary", R"([["summary:month"],["hold"]])", true,
       remembered_while_reading, 2},
      {"a failed read shows the summary the cache still holds",
       R"([["summary:month"],["transport:unavailable"]])",
       true,
       {HomeShown::Figures{kCounts, kNow, ServiceStatus::unreachable}},
       std::nullopt},
      {"a failure after which the cache erases itself", R"([["summary:month"],["failure:revoked"],["hold"]])", true,
       checking, 3},
      {"any other failure keeps the cache", R"([["summary:month"],["failure:busy"],["hold"]])", true,
       remembered_while_reading, 3},
      {"a held read stays pending: later showings read nothing", R"([["hold"],["summary:month"],[]])", true, checking,
       1},
      {"without a usage source the tokens are never used",
       R"([["summary:month"]])",
       false,
       {HomeShown::Waiting{ServiceStatus::unsupportedBuild}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fixture = parsed(document(one_case(c.reads, c.available)));
    ASSERT_EQ(fixture.cases.size(), 1u);
    const auto model = fixture.drive(fixture.cases[0], HomeFacts{});
    EXPECT_EQ(model.shown(), c.shown);
    EXPECT_EQ(model.reading(), c.pending);
    EXPECT_EQ(model.now(), kNow);
  }
}

TEST(HomeFixture, RefusesTokensAndKeysOutsideTheirVocabulary) {
  const std::vector<std::pair<std::string, bool>> cases{
      {one_case(R"([["hold","transport:unavailable","failure:busy","summary:new"]])"), true},
      {one_case(R"([["summary:"]])"), false},
      {one_case(R"([["Summary:month"]])"), false},
      {one_case(R"([["summary:month "]])"), false},
      {one_case(R"([["summary:Month"]])"), false},
      {one_case(R"([["hold "]])"), false},
      {one_case(R"([["Hold"]])"), false},
      {one_case(R"([["transport:timeout"]])"), false},
      {one_case(R"([["failure:"]])"), false},
      {one_case(R"([["failure:month"]])"), false},
      {one_case(R"([["summary"]])"), false},
      {one_case(R"([[5]])"), false},
      {one_case(R"(["hold"])"), false},
      // Checked even where no read will use them.
      {one_case(R"([["summary:year"]])", false), false},
      {one_case("[]", true, R"("rightOption")"), true},
      {one_case("[]", true, R"("f20")"), true},
      {one_case("[]", true, R"("Fn")"), false},
      {one_case("[]", true, R"("fn ")"), false},
      {one_case("[]", true, "5"), false},
      {R"({"id":"x","state":"","status":"","available":true,"reads":[]})", false},
      {R"({"id":"x","state":"","status":"","available":"yes","key":null,"reads":[]})", false},
      {R"({"id":"x","status":"","available":true,"key":null,"reads":[]})", false},
  };
  for (const auto& [text, accepted] : cases) {
    EXPECT_EQ(HomeFixture::parse(document(text)).has_value(), accepted) << text;
  }
  // An empty name is a name like any other when the table has it.
  const auto empty_named = HomeFixture::parse(
      document(one_case(R"([["summary:"]])"), "," + std::string(R"("":)") + usage(R"("empty":true)")));
  ASSERT_TRUE(empty_named);
  EXPECT_EQ(empty_named->drive(empty_named->cases[0], HomeFacts{}).shown(),
            (HomeShown{HomeShown::FirstWeek{std::nullopt, ServiceStatus::ready, std::nullopt}}));
}

std::vector<std::string> ids_of(const std::vector<std::pair<std::string, HomeState>>& entries) {
  std::vector<std::string> ids;
  for (const auto& entry : entries) ids.push_back(entry.first);
  return ids;
}

TEST(HomeFixture, AddsTheFullAccessStateAfterTheFirstWeekOnThePhoneOnly) {
  const auto fixture = parsed(document(one_case(R"([["summary:new"]])", true, R"("fn")", "first-week") + "," +
                                       one_case(R"([["summary:new"]])", true, R"("fn")", "first-week ")));
  testing::PlainFormatter formatter;
  const auto desktop = fixture::catalogue_context(Platform::macos, std::nullopt);
  const auto phone = fixture::catalogue_context(Platform::ios, std::nullopt);
  EXPECT_EQ(ids_of(fixture.catalogue_on(formatter, desktop, false)),
            (std::vector<std::string>{"first-week", "first-week "}));
  const auto entries = fixture.catalogue_on(formatter, phone, true);
  ASSERT_EQ(ids_of(entries), (std::vector<std::string>{"first-week", "first-week-full-access-off", "first-week "}));
  EXPECT_NE(entries[0].second, entries[1].second);
  // The derived state is the case's model with full access turned off.
  auto model = fixture.drive(fixture.cases[0], HomeFacts{false, true, std::nullopt});
  const HomeFacts facts{false, true, context::HoldKey(context::HoldKey::fn)};
  model.reduce(HomeInput{HomeInput::FullAccess{true}}, facts);
  EXPECT_EQ(entries[1].second, state::of(model, facts, formatter));
}

bool offers(const std::vector<std::string>& lines, std::string_view intent) {
  const std::string mark = " \u2192 " + std::string(intent) + " (";
  return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(mark) != std::string::npos; });
}

TEST(HomeFixture, TheKeptDocumentGivesEveryCaseOnEveryPlatformAndEqualResultsOnEveryThread) {
  const auto text = testing::catalogue_documents::read("home.json");
  const auto fixture = parsed(text);
  ASSERT_FALSE(fixture.cases.empty());
  testing::PlainFormatter formatter;
  for (const Platform platform : std::array<Platform, 3>{Platform::macos, Platform::windows, Platform::ios}) {
    for (const auto link :
         {std::optional<std::string_view>(), std::optional<std::string_view>("https://velunor.example/account")}) {
      SCOPED_TRACE(platform.debug() + (link ? " with a link" : ""));
      const bool phone = platform == Platform::ios;
      const auto entries = fixture.catalogue_on(formatter, fixture::catalogue_context(platform, link), phone);
      EXPECT_EQ(entries.size(), fixture.cases.size() + (phone ? 1 : 0));
      const auto pending =
          std::ranges::find(entries, std::string("deletion-pending"), [](const auto& entry) { return entry.first; });
      ASSERT_NE(pending, entries.end());
      EXPECT_EQ(offers(visible_lines(pending->second), "manageAccount"), link.has_value());
    }
  }
  const auto serial =
      parsed(text).catalogue_on(formatter, fixture::catalogue_context(Platform::ios, std::nullopt), true);
  std::vector<std::vector<std::pair<std::string, HomeState>>> results(4);
  {
    std::vector<std::jthread> threads;
    for (auto& result : results) {
      threads.emplace_back([&result, &text] {
        testing::PlainFormatter own;
        auto again = HomeFixture::parse(text);
        if (again) result = again->catalogue_on(own, fixture::catalogue_context(Platform::ios, std::nullopt), true);
      });
    }
  }
  for (const auto& result : results) EXPECT_EQ(result, serial);
}

HomeControl control(std::string id, std::string title, generated::HomeIntent intent, bool enabled) {
  return HomeControl{std::move(id), std::move(title), generated::ControlRole{generated::ControlRole::primary{}},
                     intent,        enabled,          false};
}

HomeState state_with(HomeBody body) {
  HomeState state;
  state.heading = "Home";
  state.date = "2024-06-01";
  state.body = std::move(body);
  return state;
}

TEST(HomeLines, WriteEachPartOfTheStateInOrder) {
  struct Case {
    std::string name;
    HomeState state;
    std::vector<std::string> lines;
  };
  HomeState everything = state_with({HomeBody::message{"Velunor's service didn't answer"}});
  everything.chip = HomeChip{HomeChipTone::connected, "Connected"};
  everything.banner = HomeBanner{"Deletion pending", "Your account is being deleted.",
                                 control("banner", "Manage account", generated::HomeIntent::manageAccount, true)};
  everything.as_of = "As of 2024-06-01";
  everything.notice = "Figures may be late";
  everything.refreshing = "Refreshing";
  everything.controls = {control("retry", "Try again", generated::HomeIntent::tryAgain, true),
                         control("setup", "Finish setup", generated::HomeIntent::finishSetup, false)};
  everything.announcement = "never shown";
  HomeState keyed = state_with({HomeBody::firstWeek{
      "Your first week", HomeFirstWeekLine{HomeFirstWeekLine::keyed{
                             {TextSegment::text("Hold "), TextSegment::key("fn"), TextSegment::text(" and speak")}}}}});
  keyed.chip = HomeChip{HomeChipTone::offline, "Offline"};
  const std::vector<Case> cases{
      {"reading",
       state_with({HomeBody::reading{"Reading usage"}}),
       {"# Home", "date 2024-06-01", "spinner \"Reading usage\""}},
      {"message with everything around it",
       everything,
       {"# Home", "date 2024-06-01", "chip Connected (ok)", "message Velunor's service didn't answer",
        "banner Deletion pending | Your account is being deleted.", "note As of 2024-06-01",
        "notice Figures may be late", "spinner \"Refreshing\"", "[x] Try again \u2192 tryAgain (retry)",
        "[ ] Finish setup \u2192 finishSetup (setup)", "[x] Manage account \u2192 manageAccount (banner)"}},
      {"first week with a key, offline chip",
       keyed,
       {"# Home", "date 2024-06-01", "chip Offline", "glyph mic velunor", "## Your first week",
        "body Hold [fn] and speak"}},
      {"first week not set up",
       state_with({HomeBody::firstWeek{"Your first week",
                                       HomeFirstWeekLine{HomeFirstWeekLine::notSetUp{"Choose a key to start."}}}}),
       {"# Home", "date 2024-06-01", "glyph mic velunor", "## Your first week", "body Choose a key to start."}},
      {"figures with and without unit",
       state_with({HomeBody::figures{{HomeFigure{"12", std::nullopt, "words", "twelve words"},
                                      HomeFigure{"12", "min", "dictating", "twelve minutes"}}}}),
       {"# Home", "date 2024-06-01", "figure 12 | words | \"twelve words\"",
        "figure 12 min | dictating | \"twelve minutes\""}},
      {"texts are copied unescaped",
       state_with({HomeBody::message{"two\nlines\tand\u200Bmore"}}),
       {"# Home", "date 2024-06-01", "message two\nlines\tand\u200Bmore"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(visible_lines(c.state), c.lines);
  }
}

}  // namespace velunor::features::home::fixture_test

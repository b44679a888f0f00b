#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/content_screens_objects.hpp"
#include "VelunorPlatform/Simulated/settable_locale.hpp"
#include "VelunorScreenSupport/foundation_formatter.hpp"
#include "screen_core.hpp"

namespace VelunorScreenSupport {
namespace {

using VelunorCore::Collation;
using VelunorCore::DateStyle;
using VelunorPlatform::LocaleSettings;
using VelunorPlatform::Simulated::SettableLocale;

// 2024-01-01 00:30 UTC: still the last evening of 2023 west of UTC.
constexpr std::int64_t kNewYear = 1'704'069'000'000;

struct Formatting : ::testing::Test {
  void use(const std::string& locale, const std::string& zone, const std::string& calendar = "gregorian") {
    settings->set(LocaleSettings{locale, calendar, zone});
  }
  std::shared_ptr<SettableLocale> settings =
      std::make_shared<SettableLocale>(LocaleSettings{"en_US", "gregorian", "UTC"});
  FoundationFormatter formatter{settings};
};

TEST_F(Formatting, EachDateStyleWritesItsFieldsInTheLocalesOrderAndTimeZone) {
  struct Case {
    const char* locale;
    const char* zone;
    DateStyle style;
    const char* text;
  };
  // The hour follows the locale's cycle; en_US puts a narrow no-break space
  // before its marker.
  const std::vector<Case> cases{
      {"en_US", "UTC", DateStyle::weekdayDayMonth, "Monday, January 1"},
      {"en_US", "UTC", DateStyle::dayMonthAbbreviatedTime, "Jan 1, 12:30\u202FAM"},
      {"en_US", "UTC", DateStyle::dayMonth, "January 1"},
      {"en_US", "UTC", DateStyle::dayMonthYear, "January 1, 2024"},
      {"en_US", "America/Los_Angeles", DateStyle::weekdayDayMonth, "Sunday, December 31"},
      {"en_US", "America/Los_Angeles", DateStyle::dayMonthAbbreviatedTime, "Dec 31, 4:30\u202FPM"},
      {"en_US", "America/Los_Angeles", DateStyle::dayMonth, "December 31"},
      {"en_US", "America/Los_Angeles", DateStyle::dayMonthYear, "December 31, 2023"},
      {"de_DE", "UTC", DateStyle::weekdayDayMonth, "Montag, 1. Januar"},
      {"de_DE", "UTC", DateStyle::dayMonthAbbreviatedTime, "1. Jan., 00:30"},
      {"de_DE", "UTC", DateStyle::dayMonth, "1. Januar"},
      {"de_DE", "UTC", DateStyle::dayMonthYear, "1. Januar 2024"},
      {"de_DE", "America/Los_Angeles", DateStyle::weekdayDayMonth, "Sonntag, 31. Dezember"},
      {"de_DE", "America/Los_Angeles", DateStyle::dayMonthAbbreviatedTime, "31. Dez., 16:30"},
      {"de_DE", "America/Los_Angeles", DateStyle::dayMonth, "31. Dezember"},
      {"de_DE", "America/Los_Angeles", DateStyle::dayMonthYear, "31. Dezember 2023"},
      {"ja_JP", "UTC", DateStyle::weekdayDayMonth, "1\u67081\u65e5\u6708\u66dc\u65e5"},
      {"ja_JP", "UTC", DateStyle::dayMonthAbbreviatedTime, "1\u67081\u65e5 0:30"},
      {"ja_JP", "UTC", DateStyle::dayMonth, "1\u67081\u65e5"},
      {"ja_JP", "UTC", DateStyle::dayMonthYear, "2024\u5e741\u67081\u65e5"},
      {"ja_JP", "America/Los_Angeles", DateStyle::weekdayDayMonth, "12\u670831\u65e5\u65e5\u66dc\u65e5"},
      {"ja_JP", "America/Los_Angeles", DateStyle::dayMonthAbbreviatedTime, "12\u670831\u65e5 16:30"},
      {"ja_JP", "America/Los_Angeles", DateStyle::dayMonth, "12\u670831\u65e5"},
      {"ja_JP", "America/Los_Angeles", DateStyle::dayMonthYear, "2023\u5e7412\u670831\u65e5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.zone + " " + std::to_string(static_cast<int>(c.style)));
    use(c.locale, c.zone);
    EXPECT_EQ(formatter.date(kNewYear, c.style), c.text);
  }
}

TEST_F(Formatting, TheYearIsTheCalendarsYearInTheTimeZone) {
  struct Case {
    const char* locale;
    const char* calendar;
    const char* zone;
    std::int64_t epochMs;
    std::int32_t year;
  };
  const std::vector<Case> cases{
      {"en_US", "gregorian", "UTC", 1'704'067'200'000, 2024},
      {"en_US", "gregorian", "America/Los_Angeles", 1'704'067'200'000, 2023},
      {"de_DE", "gregorian", "Europe/Berlin", 1'704'067'200'000 - 1, 2024},
      // Reiwa 6.
      {"ja_JP", "japanese", "Asia/Tokyo", 1'704'067'200'000, 6},
      {"en_US", "gregorian", "UTC", -1, 1969},
      // A zone the system does not know is taken as UTC.
      {"en_US", "gregorian", "Nowhere/Else", 1'704'067'200'000, 2024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.calendar + " " + c.zone);
    use(c.locale, c.zone, c.calendar);
    EXPECT_EQ(formatter.year(c.epochMs), c.year);
  }
}

TEST_F(Formatting, InstantsAtAndBeyondTheCalendarsRangeAreWrittenNotRefused) {
  EXPECT_EQ(formatter.date(-1, DateStyle::dayMonthYear), "December 31, 1969");
  EXPECT_EQ(formatter.date(-1, DateStyle::dayMonthAbbreviatedTime), "Dec 31, 11:59\u202FPM");
  // Far beyond the calendar's range both ways: the range's ends.
  for (const auto instant : {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
    SCOPED_TRACE(instant);
    for (const auto style : VelunorCore::BoundaryEnumCases<DateStyle>::all)
      EXPECT_FALSE(formatter.date(instant, style).empty());
    EXPECT_GT(formatter.year(instant), 5'000'000);
  }
}

TEST_F(Formatting, IntegersAreGroupedTheLocalesWay) {
  EXPECT_EQ(formatter.integer(-1'234'567), "-1,234,567");
  EXPECT_EQ(formatter.integer(999), "999");
  use("de_DE", "UTC");
  EXPECT_EQ(formatter.integer(1'234'567), "1.234.567");
  EXPECT_EQ(formatter.integer(std::numeric_limits<std::int64_t>::min()), "-9.223.372.036.854.775.808");
}

TEST_F(Formatting, ElapsedTimesAreEnglishInOneWholeUnitRoundedDown) {
  struct Case {
    std::uint64_t seconds;
    const char* text;
  };
  const std::vector<Case> cases{
      {0, "0 minutes"},     {59, "0 minutes"},  {60, "1 minute"},
      {3599, "59 minutes"}, {3600, "1 hour"},   {86399, "23 hours"},
      {86400, "1 day"},     {172800, "2 days"}, {std::numeric_limits<std::uint64_t>::max(), "213,503,982,334,601 days"},
  };
  for (const char* locale : {"en_US", "de_DE", "ja_JP"}) {
    use(locale, "Asia/Tokyo");
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + " " + std::to_string(c.seconds));
      EXPECT_EQ(formatter.elapsed(c.seconds), c.text);
    }
  }
}

TEST_F(Formatting, OrderIsTheLocalesAlphabetWithCaseIgnoredAndTiesInPlace) {
  struct Case {
    const char* locale;
    std::vector<std::string> texts;
    Collation collation;
    std::vector<std::uint32_t> order;
  };
  const std::vector<Case> cases{
      {"en_US", {"b", "A", "a"}, Collation::caseInsensitive, {1, 2, 0}},
      {"en_US", {"a", "A", "b"}, Collation::caseInsensitive, {0, 1, 2}},
      {"en_US", {"item 10", "item 9"}, Collation::caseInsensitiveNumeric, {1, 0}},
      {"en_US", {"item 10", "item 9"}, Collation::caseInsensitive, {0, 1}},
      {"en_US", {"Item 9", "item 10", "item 9"}, Collation::caseInsensitiveNumeric, {0, 2, 1}},
      // Accents count where case does not.
      {"en_US", {"\u00e9", "e", "E", "f"}, Collation::caseInsensitive, {1, 2, 0, 3}},
      // The locale's alphabet: in Swedish the ö comes after z.
      {"de_DE", {"\u00f6", "z", "o"}, Collation::caseInsensitive, {2, 0, 1}},
      {"sv_SE", {"\u00f6", "z", "o"}, Collation::caseInsensitive, {2, 1, 0}},
      {"en_US", {}, Collation::caseInsensitive, {}},
      {"en_US", {}, Collation::caseInsensitiveNumeric, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.texts.size()));
    use(c.locale, "UTC");
    EXPECT_EQ(formatter.order(c.texts, c.collation), c.order);
  }
}

TEST_F(Formatting, AChangedLocaleAppliesToTheNextCall) {
  EXPECT_EQ(formatter.date(kNewYear, DateStyle::dayMonth), "January 1");
  use("de_DE", "America/Los_Angeles");
  EXPECT_EQ(formatter.date(kNewYear, DateStyle::dayMonth), "31. Dezember");
  EXPECT_EQ(formatter.integer(1000), "1.000");
  use("en_US", "UTC");
  EXPECT_EQ(formatter.integer(1000), "1,000");
}

TEST_F(Formatting, CallsFromManyThreadsAtOnceWhileTheLocaleMovesAnswerEachInOneLocale) {
  // Each answer is one of the two locales', never a mixture or a failure.
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        const auto date = formatter.date(kNewYear, DateStyle::dayMonth);
        if (date != "January 1" && date != "1. Januar") ++wrong;
        const auto order = formatter.order({"b", "A", "a"}, Collation::caseInsensitive);
        if (order != std::vector<std::uint32_t>{1, 2, 0}) ++wrong;
        if (formatter.elapsed(3600) != "1 hour") ++wrong;
      }
    });
  }
  for (int i = 0; i < 50; ++i) use(i % 2 == 0 ? "de_DE" : "en_US", "UTC");
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The formatter as the core's port: the screens of several cores write
// their texts with it from the cores' threads, and a new locale reaches
// them when the core is told of it.
struct FormatterCore : Testing::ScreenCore {};

TEST_F(FormatterCore, TheScreensOfSeveralCoresWriteTheirDatesWithItFromTheirThreads) {
  auto settings = std::make_shared<SettableLocale>(LocaleSettings{"de_DE", "gregorian", "UTC"});
  auto services = screens.services();
  services.formatter = std::make_shared<FoundationFormatter>(settings);
  const auto germanWeekday = [](const std::string& date) {
    for (const char* day :
         {"Montag, ", "Dienstag, ", "Mittwoch, ", "Donnerstag, ", "Freitag, ", "Samstag, ", "Sonntag, "}) {
      if (date.starts_with(day)) return true;
    }
    return false;
  };
  std::vector<std::shared_ptr<VelunorCore::Core>> cores;
  std::vector<std::shared_ptr<VelunorCore::HomeScreen>> homes;
  std::vector<std::shared_ptr<VelunorCore::testing::RevisionRecorder>> seen;
  for (int i = 0; i < 3; ++i) {
    auto core = clientless(services);
    ASSERT_TRUE(core);
    auto home = core->homeScreen();
    ASSERT_TRUE(home);
    auto recorder = std::make_shared<VelunorCore::testing::RevisionRecorder>();
    (*home)->observe(recorder);
    ASSERT_TRUE(recorder->waitFor(1));
    EXPECT_TRUE(germanWeekday((*home)->state().date)) << (*home)->state().date;
    cores.push_back(core);
    homes.push_back(*home);
    seen.push_back(recorder);
  }
  // Japanese dates end with the weekday.
  settings->set(LocaleSettings{"ja_JP", "gregorian", "Asia/Tokyo"});
  for (const auto& core : cores) core->localeChanged();
  for (std::size_t i = 0; i < homes.size(); ++i) {
    EXPECT_TRUE(seen[i]->waitUntil([&] { return homes[i]->state().date.ends_with("\u66dc\u65e5"); }))
        << homes[i]->state().date;
  }
  homes.clear();
  for (const auto& core : cores) shutDown(core);
}

}  // namespace
}  // namespace VelunorScreenSupport

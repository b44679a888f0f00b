#include "VelunorScreenSupport/foundation_formatter.hpp"

#include <unicode/calendar.h>
#include <unicode/coll.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/timezone.h>
#include <unicode/udisplaycontext.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <numeric>
#include <utility>

namespace VelunorScreenSupport {

namespace {

using VelunorCore::Collation;
using VelunorCore::DateStyle;
using VelunorPlatform::LocaleSettings;

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The user's locale with the calendar they chose.
icu::Locale localeOf(const LocaleSettings& settings) {
  icu::Locale locale = icu::Locale::createCanonical(settings.locale.c_str());
  if (!settings.calendar.empty()) {
    UErrorCode status = U_ZERO_ERROR;
    locale.setKeywordValue("calendar", settings.calendar.c_str(), status);
  }
  return locale;
}

// The locale's calendar in the user's time zone. It is lenient, so that an
// instant beyond the calendar's range is taken as the range's end instead of
// being refused. An unknown zone counts as UTC.
std::unique_ptr<icu::Calendar> calendarOf(const LocaleSettings& settings, const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(settings.timeZone)), locale, status));
  if (U_FAILURE(status)) return nullptr;
  calendar->setLenient(true);
  return calendar;
}

// The fields of each style; the locale orders and punctuates them, with the
// hour in its own cycle and marker.
const char16_t* skeletonOf(DateStyle style) {
  switch (style) {
    case DateStyle::weekdayDayMonth:
      return u"EEEEdMMMM";
    case DateStyle::dayMonthAbbreviatedTime:
      return u"dMMMjm";
    case DateStyle::dayMonth:
      return u"dMMMM";
    case DateStyle::dayMonthYear:
      break;
  }
  return u"dMMMMy";
}

}  // namespace

FoundationFormatter::FoundationFormatter(std::shared_ptr<const VelunorPlatform::UserLocale> locale)
    : locale_(std::move(locale)) {}

std::string FoundationFormatter::integer(std::int64_t value) {
  UErrorCode status = U_ZERO_ERROR;
  const auto text =
      icu::number::NumberFormatter::withLocale(localeOf(locale_->current())).formatInt(value, status).toString(status);
  return U_SUCCESS(status) ? utf8(text) : std::to_string(value);
}

std::string FoundationFormatter::date(std::int64_t epoch_ms, const DateStyle& style) {
  const auto settings = locale_->current();
  const auto locale = localeOf(settings);
  auto calendar = calendarOf(settings, locale);
  if (!calendar) return {};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createInstanceForSkeleton(
      calendar.release(), icu::UnicodeString(skeletonOf(style)), locale, status));
  if (U_FAILURE(status) || !format) return {};
  format->setContext(UDISPCTX_CAPITALIZATION_NONE, status);
  icu::UnicodeString text;
  format->format(static_cast<UDate>(epoch_ms), text);
  return utf8(text);
}

std::int32_t FoundationFormatter::year(std::int64_t epoch_ms) {
  const auto settings = locale_->current();
  const auto calendar = calendarOf(settings, localeOf(settings));
  if (!calendar) return 0;
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(static_cast<UDate>(epoch_ms), status);
  const auto year = calendar->get(UCAL_YEAR, status);
  return U_SUCCESS(status) ? year : 0;
}

std::string FoundationFormatter::elapsed(std::uint64_t seconds) {
  // One unit, counted in whole units as a truncating formatter would.
  auto unit = icu::MeasureUnit::getDay();
  std::uint64_t count = seconds / 86400;
  if (seconds < 3600) {
    unit = icu::MeasureUnit::getMinute();
    count = seconds / 60;
  } else if (seconds < 86400) {
    unit = icu::MeasureUnit::getHour();
    count = seconds / 3600;
  }
  UErrorCode status = U_ZERO_ERROR;
  const auto text = icu::number::NumberFormatter::withLocale(icu::Locale::getEnglish())
                        .unit(unit)
                        .unitWidth(UNUM_UNIT_WIDTH_FULL_NAME)
                        .formatInt(static_cast<std::int64_t>(count), status)
                        .toString(status);
  return U_SUCCESS(status) ? utf8(text) : std::string();
}

std::vector<std::uint32_t> FoundationFormatter::order(const std::vector<std::string>& texts,
                                                      const Collation& collation) {
  std::vector<std::uint32_t> positions(texts.size());
  std::iota(positions.begin(), positions.end(), 0U);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(localeOf(locale_->current()), status));
  if (U_FAILURE(status) || !collator) return positions;
  // Accents count, case does not.
  collator->setStrength(icu::Collator::SECONDARY);
  if (collation == Collation::caseInsensitiveNumeric) collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  std::stable_sort(positions.begin(), positions.end(), [&](std::uint32_t left, std::uint32_t right) {
    UErrorCode compared = U_ZERO_ERROR;
    return collator->compareUTF8(texts[left], texts[right], compared) == UCOL_LESS;
  });
  return positions;
}

}  // namespace VelunorScreenSupport

#pragma once

#include <string>

namespace VelunorPlatform {

// The user's regional choices as the system holds them at this moment:
// the locale ("de_DE"), its calendar ("gregorian", "japanese") and the time
// zone ("Europe/Berlin"), each as a CLDR identifier.
struct LocaleSettings {
  std::string locale;
  std::string calendar;
  std::string timeZone;
  friend bool operator==(const LocaleSettings&, const LocaleSettings&) = default;
};

// The user's current locale, calendar and time zone. It follows the
// system's settings: every read answers what holds now, so a change in the
// settings applies to the next read. Any thread.
class UserLocale {
 public:
  virtual ~UserLocale() = default;
  virtual LocaleSettings current() const = 0;
};

// The settings a process environment names: the locale of LC_ALL, else
// LC_TIME, else LANG, without its encoding and modifier ("de_DE.UTF-8@euro"
// is "de_DE"; unset, "C" and "POSIX" are "en_US"); the Gregorian calendar;
// the time zone of TZ, without a leading colon, else "UTC".
LocaleSettings environmentLocale();

}  // namespace VelunorPlatform

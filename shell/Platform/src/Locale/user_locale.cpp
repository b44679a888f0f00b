#include "VelunorPlatform/Locale/user_locale.hpp"

#include <cstdlib>
#include <string>

namespace VelunorPlatform {

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

LocaleSettings environmentLocale() {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    locale = variable(name);
    if (!locale.empty()) break;
  }
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") locale = "en_US";
  auto zone = variable("TZ");
  if (!zone.empty() && zone.front() == ':') zone.erase(0, 1);
  if (zone.empty()) zone = "UTC";
  return LocaleSettings{std::move(locale), "gregorian", std::move(zone)};
}

}  // namespace VelunorPlatform

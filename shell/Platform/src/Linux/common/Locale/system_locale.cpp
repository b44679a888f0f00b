#include "VelunorPlatform/Linux/common/Locale/system_locale.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

namespace VelunorPlatform::Linux {

SystemLocale::SystemLocale(std::filesystem::path localtime) : localtime_(std::move(localtime)) {}

LocaleSettings SystemLocale::current() const {
  auto settings = environmentLocale();
  const char* zone = std::getenv("TZ");
  if (zone == nullptr || *zone == '\0') settings.timeZone = linkedTimeZone(localtime_);
  return settings;
}

std::string linkedTimeZone(const std::filesystem::path& localtime) {
  std::error_code error;
  const auto target = std::filesystem::read_symlink(localtime, error);
  if (error) return "UTC";
  constexpr std::string_view folder = "zoneinfo/";
  const auto text = target.lexically_normal().string();
  const auto at = text.rfind(folder);
  if (at == std::string::npos) return "UTC";
  auto zone = text.substr(at + folder.size());
  // The zone files also come in "posix/" and "right/" copies, which name
  // the same zones.
  for (const std::string_view copy : {"posix/", "right/"})
    if (zone.starts_with(copy)) zone.erase(0, copy.size());
  return zone.empty() ? std::string("UTC") : zone;
}

}  // namespace VelunorPlatform::Linux

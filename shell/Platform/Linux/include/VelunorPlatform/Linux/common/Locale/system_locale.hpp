#pragma once

#include <filesystem>
#include <string>

#include "VelunorPlatform/Locale/user_locale.hpp"

namespace VelunorPlatform::Linux {

// The user's regional settings on the Linux desktop: the locale the session
// gave the process (LC_ALL, LC_TIME, LANG), which the desktop changes only
// for the next sign-in, and the time zone of TZ, else the system's, read
// again at every call, so that a change of the system's time zone applies
// to the next read. Any thread.
class SystemLocale final : public UserLocale {
 public:
  // `localtime` is the system's link to its time zone's file.
  explicit SystemLocale(std::filesystem::path localtime = "/etc/localtime");
  LocaleSettings current() const override;

 private:
  std::filesystem::path localtime_;
};

// The time zone a link such as /etc/localtime names: the part of its target
// after "zoneinfo/" ("/usr/share/zoneinfo/Europe/Berlin" is "Europe/Berlin");
// "UTC" when it is no such link.
std::string linkedTimeZone(const std::filesystem::path& localtime);

}  // namespace VelunorPlatform::Linux

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Locale/user_locale.hpp"
#include "VelunorPlatform/Simulated/settable_locale.hpp"

namespace VelunorPlatform {
namespace {

// Sets the variables for the test's life and puts the old values back.
class Environment {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Locale, TheEnvironmentNamesTheLocaleAndTheTimeZone) {
  struct Case {
    const char* all;
    const char* time;
    const char* lang;
    const char* tz;
    LocaleSettings settings;
  };
  const std::vector<Case> cases{
      {nullptr, nullptr, "de_DE.UTF-8", "Europe/Berlin", {"de_DE", "gregorian", "Europe/Berlin"}},
      {nullptr, "fr_FR.UTF-8@euro", "de_DE.UTF-8", ":Europe/Paris", {"fr_FR", "gregorian", "Europe/Paris"}},
      {"ja_JP.UTF-8", "fr_FR", "de_DE", nullptr, {"ja_JP", "gregorian", "UTC"}},
      {nullptr, nullptr, "C.UTF-8", "", {"en_US", "gregorian", "UTC"}},
      {nullptr, nullptr, "POSIX", nullptr, {"en_US", "gregorian", "UTC"}},
      {nullptr, nullptr, nullptr, nullptr, {"en_US", "gregorian", "UTC"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings.locale + " " + c.settings.timeZone);
    Environment environment;
    environment.set("LC_ALL", c.all);
    environment.set("LC_TIME", c.time);
    environment.set("LANG", c.lang);
    environment.set("TZ", c.tz);
    EXPECT_EQ(environmentLocale(), c.settings);
    // The simulated desktop starts from the environment.
    EXPECT_EQ(Simulated::SettableLocale().current(), c.settings);
  }
}

TEST(Locale, TheSimulatedSettingsAnswerWhatWasSetLast) {
  Simulated::SettableLocale locale(LocaleSettings{"en_US", "gregorian", "UTC"});
  locale.set(LocaleSettings{"ja_JP", "japanese", "Asia/Tokyo"});
  EXPECT_EQ(locale.current(), (LocaleSettings{"ja_JP", "japanese", "Asia/Tokyo"}));
}

}  // namespace
}  // namespace VelunorPlatform

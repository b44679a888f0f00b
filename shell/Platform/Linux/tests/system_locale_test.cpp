#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Linux/common/Locale/system_locale.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

namespace fs = std::filesystem;

class SystemLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("velunor-locale-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    if (const char* zone = std::getenv("TZ")) savedZone_ = zone;
  }
  void TearDown() override {
    if (savedZone_)
      ::setenv("TZ", savedZone_->c_str(), 1);
    else
      ::unsetenv("TZ");
    fs::remove_all(folder_);
  }

  // A link like the system's to `target` (none for an empty target).
  fs::path link(const std::string& name, const std::string& target) {
    const auto path = folder_ / name;
    if (!target.empty()) fs::create_symlink(target, path);
    return path;
  }

  fs::path folder_;
  std::optional<std::string> savedZone_;
};

TEST_F(SystemLocaleTest, TheSystemsLinkNamesTheTimeZone) {
  struct Case {
    const char* target;
    const char* zone;
  };
  const std::vector<Case> cases{
      {"/usr/share/zoneinfo/Europe/Berlin", "Europe/Berlin"},
      {"../usr/share/zoneinfo/America/Argentina/Buenos_Aires", "America/Argentina/Buenos_Aires"},
      {"/usr/share/zoneinfo/posix/Asia/Tokyo", "Asia/Tokyo"},
      {"/usr/share/zoneinfo/Etc/UTC", "Etc/UTC"},
      // Not a link into the zone files, or no link at all.
      {"/var/lib/somewhere/Berlin", "UTC"},
      {"/usr/share/zoneinfo/", "UTC"},
      {"", "UTC"},
  };
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(linkedTimeZone(link("localtime-" + std::to_string(++made), c.target)), c.zone);
  }
}

// TZ, where the session sets it, wins; otherwise a change of the system's
// zone shows in the next read.
TEST_F(SystemLocaleTest, TheTimeZoneFollowsTheSystemUnlessTheSessionSetsOne) {
  const auto localtime = link("localtime", "/usr/share/zoneinfo/Europe/Berlin");
  const SystemLocale locale(localtime);
  ::unsetenv("TZ");
  EXPECT_EQ(locale.current().timeZone, "Europe/Berlin");
  fs::remove(localtime);
  fs::create_symlink("/usr/share/zoneinfo/Asia/Tokyo", localtime);
  EXPECT_EQ(locale.current().timeZone, "Asia/Tokyo");
  ::setenv("TZ", ":America/New_York", 1);
  EXPECT_EQ(locale.current().timeZone, "America/New_York");
  ::setenv("TZ", "", 1);
  EXPECT_EQ(locale.current().timeZone, "Asia/Tokyo");
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests

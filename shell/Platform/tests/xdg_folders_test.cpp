// Where the application keeps its files on Linux: the user's XDG folders,
// the paths its configuration names below them, the preferences file and
// its move from the former place, and which information file it reads and
// what it says about a malformed one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Application/information_file.hpp"
#include "VelunorPlatform/Application/system_application.hpp"
#include "VelunorPlatform/Application/xdg_folders.hpp"
#include "VelunorPlatform/Defaults/file_user_defaults.hpp"
#include "support/temporary_folder.hpp"

namespace VelunorPlatform::xdg_folders_test {

namespace fs = std::filesystem;
using Place = std::optional<fs::path>;

TEST(XdgFolders, EachFolderIsItsVariableWhenAbsoluteElseBelowTheHomeFolder) {
  struct Case {
    const char* name;
    ProcessEnvironment environment;
    Place config, data, state, cache;
  };
  const Case cases[] = {
      {"below the home folder",
       {{"HOME", "/home/ada"}},
       "/home/ada/.config",
       "/home/ada/.local/share",
       "/home/ada/.local/state",
       "/home/ada/.cache"},
      {"the folders the variables name",
       {{"HOME", "/home/ada"},
        {"XDG_CONFIG_HOME", "/etc/../cfg/ada"},
        {"XDG_DATA_HOME", "/data/ada"},
        {"XDG_STATE_HOME", "/state/./ada"},
        {"XDG_CACHE_HOME", "/var/cache/ada"}},
       "/cfg/ada",
       "/data/ada",
       "/state/ada",
       "/var/cache/ada"},
      {"relative or empty variables are no places",
       {{"HOME", "/home/ada"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", ""},
        {"XDG_STATE_HOME", "./state"},
        {"XDG_CACHE_HOME", "~/.cache"}},
       "/home/ada/.config",
       "/home/ada/.local/share",
       "/home/ada/.local/state",
       "/home/ada/.cache"},
      {"variables without a home", {{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_STATE_HOME", "/st"}}, "/cfg", {}, "/st", {}},
      {"no home", {}, {}, {}, {}, {}},
      {"a relative home", {{"HOME", "ada"}}, {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(xdgFolder(c.environment, XdgFolder::config), c.config);
    EXPECT_EQ(xdgFolder(c.environment, XdgFolder::data), c.data);
    EXPECT_EQ(xdgFolder(c.environment, XdgFolder::state), c.state);
    EXPECT_EQ(xdgFolder(c.environment, XdgFolder::cache), c.cache);
    EXPECT_EQ(applicationFolder(c.environment, XdgFolder::config),
              c.config ? Place(*c.config / "velunor") : std::nullopt);
  }
}

TEST(XdgFolders, AConfiguredPathStandsBelowTheHomeOrTheDataFolderOnlyAtItsStart) {
  const ProcessEnvironment home{{"HOME", "/home/ada"}};
  const ProcessEnvironment data{{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/data/ada"}};
  const ProcessEnvironment none{{"XDG_DATA_HOME", "relative"}};
  struct Case {
    const char* name;
    const ProcessEnvironment* environment;
    std::string_view value;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"the home folder", &home, "~/certs/ca.pem", "/home/ada/certs/ca.pem"},
      {"the data folder's fallback", &home, "$XDG_DATA_HOME/velunor-service/ca.pem",
       "/home/ada/.local/share/velunor-service/ca.pem"},
      {"the data folder the variable names", &data, "$XDG_DATA_HOME/velunor-service/ca.pem",
       "/data/ada/velunor-service/ca.pem"},
      {"an absolute path as it is", &data, "/etc/velunor/ca.pem", "/etc/velunor/ca.pem"},
      {"another user's home is no shorthand", &home, "~bob/ca.pem", "~bob/ca.pem"},
      {"nor another variable", &home, "$HOME/ca.pem", "$HOME/ca.pem"},
      {"nor the variable inside the path", &home, "/x/$XDG_DATA_HOME/ca.pem", "/x/$XDG_DATA_HOME/ca.pem"},
      {"no home", &none, "~/ca.pem", std::nullopt},
      {"no data folder", &none, "$XDG_DATA_HOME/ca.pem", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(userFilePath(c.value, *c.environment), c.path);
  }
}

struct PreferencesFile : ::testing::Test {
  testing::TemporaryFolder folder;
  ProcessEnvironment environment{{"HOME", folder.path().string()}};
  fs::path file = folder.path() / ".config" / "velunor" / "defaults";
  fs::path former = folder.path() / ".local" / "share" / "com.velunor.app" / "defaults";
  fs::path formerUnnamed = folder.path() / ".local" / "share" / "velunor" / "defaults";
  static constexpr std::string_view formerFolders[] = {"com.velunor.app", "velunor"};

  void write(const fs::path& path, const char* value) {
    fs::create_directories(path.parent_path());
    FileUserDefaults(path).setObject("holdKey", PreferenceValue::text(value));
  }
  std::optional<std::string> holdKeyIn(const fs::path& path) {
    return FileUserDefaults(path).object("holdKey").and_then([](const PreferenceValue& v) {
      const auto* text = v.as<std::string>();
      return text ? std::optional(*text) : std::nullopt;
    });
  }
};

TEST_F(PreferencesFile, LivesInTheConfigurationFolderWhoseFolderIsMadeForIt) {
  EXPECT_EQ(userDefaultsFile(environment, formerFolders), file);
  EXPECT_TRUE(fs::is_directory(file.parent_path()));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(PreferencesFile, AFileInTheFormerPlaceMovesHereOnceAndNeverOverAnExistingOne) {
  write(former, "fn");
  ASSERT_EQ(userDefaultsFile(environment, formerFolders), file);
  EXPECT_EQ(holdKeyIn(file), "fn");
  EXPECT_FALSE(fs::exists(former));

  // One left in the former place later is not read over what is here.
  write(former, "rightOption");
  ASSERT_EQ(userDefaultsFile(environment, formerFolders), file);
  EXPECT_EQ(holdKeyIn(file), "fn");
  EXPECT_TRUE(fs::exists(former));
}

TEST_F(PreferencesFile, TheFirstFormerPlaceWithAFileIsTheOneMoved) {
  write(formerUnnamed, "fn");
  ASSERT_EQ(userDefaultsFile(environment, formerFolders), file);
  EXPECT_EQ(holdKeyIn(file), "fn");
  fs::remove(file);
  write(former, "rightOption");
  write(formerUnnamed, "fn");
  ASSERT_EQ(userDefaultsFile(environment, formerFolders), file);
  EXPECT_EQ(holdKeyIn(file), "rightOption");
  EXPECT_TRUE(fs::exists(formerUnnamed));
}

// An installed program at prefix/bin/velunor, with the three places its
// information may come from.
struct InformationChoice : ::testing::Test {
  testing::TemporaryFolder folder;
  fs::path executable = folder.path() / "prefix" / "bin" / "velunor";
  fs::path own = folder.path() / "home" / ".config" / "velunor" / "velunor.info";
  fs::path installed = folder.path() / "prefix" / "share" / "velunor" / "velunor.info";
  fs::path beside = folder.path() / "prefix" / "bin" / "velunor.info";
  ProcessEnvironment environment{{"HOME", (folder.path() / "home").string()}};

  static void make(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << content;
  }
};

TEST_F(InformationChoice, TheUsersOwnFileWinsOverTheInstallationsWhichWinsOverTheOneBesideTheProgram) {
  struct Case {
    const char* name;
    bool own, installed, beside;
    const fs::path* chosen;
  };
  const Case cases[] = {
      {"all three", true, true, true, &own},
      {"no file of the user's", false, true, true, &installed},
      {"a build tree's", false, false, true, &beside},
      {"none: the build tree's, which reads as empty", false, false, false, &beside},
      {"the user's without an installation", true, false, true, &own},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::pair<bool, const fs::path*> files[] = {{c.own, &own}, {c.installed, &installed}, {c.beside, &beside}};
    for (const auto& [present, file] : files) {
      std::error_code ignored;
      if (present) {
        make(*file, "velunor-defaults 1\n");
      } else {
        fs::remove(*file, ignored);
      }
    }
    EXPECT_EQ(informationFileFor(executable, environment), *c.chosen);
  }
  // The configuration folder follows its variable.
  const auto elsewhere = folder.path() / "elsewhere" / "velunor" / "velunor.info";
  make(elsewhere, "velunor-defaults 1\n");
  auto named = environment;
  named["XDG_CONFIG_HOME"] = (folder.path() / "elsewhere").string();
  EXPECT_EQ(informationFileFor(executable, named), elsewhere);
  named["XDG_CONFIG_HOME"] = "elsewhere";
  EXPECT_EQ(informationFileFor(executable, named), own);
}

TEST_F(InformationChoice, AMalformedFileIsReadUpToTheWrongLineWhichOneLineNamesWithTheFile) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> keys;
    std::vector<std::string> named;  // what the one line must say
  };
  const Case cases[] = {
      {"a whole file", "velunor-defaults 1\ns\tA\tx\ni\tB\t7\n", {"A", "B"}, {}},
      {"another format", "VelunorAPIOrigin=https://127.0.0.1:8477\n", {}, {"line 1"}},
      {"an empty file", "", {}, {"line 1"}},
      {"a value of the wrong kind",
       "velunor-defaults 1\ns\tA\tx\nb\tVelunorAPIOrigin\t7\ns\tC\ty\n",
       {"A"},
       {"line 3", "key VelunorAPIOrigin"}},
      {"keys out of order", "velunor-defaults 1\ns\tB\tx\ns\tA\ty\n", {"B"}, {"line 3", "key A"}},
      {"a key that does not decode", "velunor-defaults 1\ns\tA\tx\ns\tB%zz\ty\n", {"A"}, {"line 3"}},
      {"a line without its end", "velunor-defaults 1\ns\tA\tx\ns\tB\ty", {"A"}, {"line 3", "key B"}},
      {"a text with a raw space",
       "velunor-defaults 1\ns\tVelunorAPIOrigin\thttps://a b\n",
       {},
       {"line 2", "key VelunorAPIOrigin"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make(installed, c.content);
    const auto read = readInformation(installed, environment, {});
    std::vector<std::string> keys;
    for (const auto& [key, value] : read.information.entries()) keys.push_back(key);
    EXPECT_EQ(keys, c.keys);
    if (c.named.empty()) {
      EXPECT_TRUE(read.complaints.empty());
      continue;
    }
    ASSERT_EQ(read.complaints.size(), 1u);
    const auto& line = read.complaints.front();
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_NE(line.find(installed.string()), std::string::npos) << line;
    for (const auto& part : c.named) EXPECT_NE(line.find(part), std::string::npos) << line;
  }
  // A missing file is no complaint: there is just nothing to read.
  fs::remove(installed);
  EXPECT_EQ(readInformation(installed, environment, {}).complaints, std::vector<std::string>{});
}

TEST_F(InformationChoice, OnlyThePathKeysResolveTheUsersFoldersAndOneThatCannotIsLeftOutAndNamed) {
  fs::create_directories(installed.parent_path());
  {
    FileUserDefaults writer(installed);
    writer.setObject("VelunorServiceAuthority", PreferenceValue::text("$XDG_DATA_HOME/velunor-service/ca.pem"));
    writer.setObject("AccountPageURL", PreferenceValue::text("~/page"));
    writer.setInteger("CFBundleVersion", 3);
  }
  constexpr std::string_view pathKeys[] = {"VelunorServiceAuthority", "CFBundleVersion"};

  const auto read = readInformation(installed, environment, pathKeys);
  EXPECT_TRUE(read.complaints.empty());
  EXPECT_EQ(read.information.value<std::string>("VelunorServiceAuthority"),
            (folder.path() / "home" / ".local" / "share" / "velunor-service" / "ca.pem").string());
  EXPECT_EQ(read.information.value<std::string>("AccountPageURL"), "~/page");
  EXPECT_EQ(read.information.value<std::int64_t>("CFBundleVersion"), 3);

  const auto homeless = readInformation(installed, {}, pathKeys);
  EXPECT_EQ(homeless.information.value<std::string>("VelunorServiceAuthority"), std::nullopt);
  EXPECT_EQ(homeless.information.value<std::string>("AccountPageURL"), "~/page");
  ASSERT_EQ(homeless.complaints.size(), 1u);
  EXPECT_NE(homeless.complaints[0].find("key VelunorServiceAuthority"), std::string::npos) << homeless.complaints[0];
  EXPECT_NE(homeless.complaints[0].find(installed.string()), std::string::npos) << homeless.complaints[0];
}

TEST_F(InformationChoice, TheApplicationTellsWhatIsWrongOnStandardErrorAndGoesOnWithWhatItRead) {
  make(installed, "velunor-defaults 1\ns\tCFBundleIdentifier\tcom.velunor.app\nb\tD\tyes\n");
  MainQueue queue;
  ::testing::internal::CaptureStderr();
  const SystemApplication application(queue, installed.string(), environment);
  const auto said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(application.bundleIdentifier(), "com.velunor.app");
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  EXPECT_NE(said.find(installed.string() + ": line 3 (key D)"), std::string::npos) << said;
}

}  // namespace VelunorPlatform::xdg_folders_test

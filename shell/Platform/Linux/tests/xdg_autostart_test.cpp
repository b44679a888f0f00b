#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "VelunorAgent/System/login_item.hpp"
#include "VelunorPlatform/Linux/common/Autostart/xdg_autostart.hpp"
#include "VelunorPlatform/Linux/common/ServiceManagement/desktop_entry.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

namespace fs = std::filesystem;

// A configuration folder of the test's own under the session's, and an
// executable program at a path of the test's choosing.
class AutostartFolder {
 public:
  explicit AutostartFolder(const std::string& name) : home_(desktop().directory() / "autostart-tests" / name) {
    fs::remove_all(home_);
    fs::create_directories(home_ / "bin");
  }
  ~AutostartFolder() {
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  const fs::path& configHome() const noexcept { return home_; }
  fs::path autostart() const { return home_ / "autostart"; }

  fs::path program(const std::string& fileName) const {
    const auto path = home_ / "bin" / fileName;
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

 private:
  fs::path home_;
};

std::string autostartEntryText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(XdgAutostart, EnablingWritesTheAutostartEntryAndDisablingRemovesIt) {
  AutostartFolder folder("states");
  const auto program = folder.program("velunor");
  XdgAutostart autostart(program, folder.configHome());
  VelunorAgent::AutostartLoginItem item(autostart);
  EXPECT_EQ(autostart.entryPath(), folder.autostart() / "org.velunor.Velunor.desktop");

  // No autostart folder yet: off, and disabling what is not there is no
  // failure.
  EXPECT_EQ(item.status(), VelunorAgent::LoginItemStatus::off);
  EXPECT_TRUE(item.disable().has_value());

  ASSERT_TRUE(item.enable().has_value());
  EXPECT_EQ(item.status(), VelunorAgent::LoginItemStatus::on);
  EXPECT_TRUE(autostart.startsAtLogin());
  // The desktop's own reader takes the entry (it refuses one whose program
  // it cannot find).
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(autostart.entryPath().c_str());
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "Velunor");
  EXPECT_FALSE(g_desktop_app_info_get_nodisplay(info) == FALSE);
  g_object_unref(info);
  // Written whole: the temporary copy is gone, the entry readable by all.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.autostart()), fs::directory_iterator()), 1);
  EXPECT_EQ(fs::status(autostart.entryPath()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

  // Enabling again keeps one entry.
  ASSERT_TRUE(item.enable().has_value());
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.autostart()), fs::directory_iterator()), 1);

  ASSERT_TRUE(item.disable().has_value());
  EXPECT_FALSE(fs::exists(autostart.entryPath()));
  EXPECT_EQ(item.status(), VelunorAgent::LoginItemStatus::off);
}

// Paths with the characters an Exec key quotes or escapes: the desktop must
// start exactly this program, never a word of it or an expansion.
TEST(XdgAutostart, TheEntryStartsTheProgramWhateverCharactersItsPathHas) {
  for (const std::string name :
       {"plain", "with space", "quote\"d", "dollar$HOME", "back\\slash", "tick`id`", "semi;colon", "percent%u"}) {
    SCOPED_TRACE(name);
    AutostartFolder folder("paths");
    const auto program = folder.program(name);
    XdgAutostart autostart(program, folder.configHome());
    ASSERT_TRUE(autostart.add().has_value());
    GKeyFile* file = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(file, autostart.entryPath().c_str(), G_KEY_FILE_NONE, nullptr));
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    ASSERT_NE(exec, nullptr);
    // The launcher's own steps: the percent escape, then the quoting.
    std::string unescaped;
    for (const char* c = exec; *c != '\0'; ++c) {
      if (c[0] == '%' && c[1] == '%') ++c;
      unescaped += *c;
    }
    gint argc = 0;
    gchar** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(unescaped.c_str(), &argc, &argv, nullptr)) << exec;
    ASSERT_EQ(argc, 1) << exec;
    EXPECT_EQ(argv[0], program.string()) << exec;
    g_strfreev(argv);
    g_free(exec);
    g_key_file_free(file);
  }
}

TEST(XdgAutostart, AnEntryTheDesktopSwitchedOffIsOffAndEnablingReplacesIt) {
  AutostartFolder folder("hidden");
  XdgAutostart autostart(folder.program("velunor"), folder.configHome());
  fs::create_directories(folder.autostart());
  for (const auto* text : {"[Desktop Entry]\nType=Application\nExec=velunor\nHidden=true\n",
                           "[Desktop Entry]\nType=Application\nExec=velunor\nHidden = true\n"}) {
    std::ofstream(autostart.entryPath()) << text;
    EXPECT_FALSE(autostart.startsAtLogin()) << text;
  }
  // A Hidden key of another group, or a false one, switches nothing off.
  std::ofstream(autostart.entryPath()) << "[Desktop Entry]\nType=Application\nExec=velunor\nHidden=false\n"
                                          "[Desktop Action x]\nHidden=true\n";
  EXPECT_TRUE(autostart.startsAtLogin());

  std::ofstream(autostart.entryPath()) << "[Desktop Entry]\nType=Application\nExec=velunor\nHidden=true\n";
  ASSERT_TRUE(autostart.add().has_value());
  EXPECT_TRUE(autostart.startsAtLogin());
  EXPECT_EQ(autostartEntryText(autostart.entryPath()).find("Hidden"), std::string::npos);
}

// The login item an earlier version wrote, under the name it had before the
// application took its reverse-domain id, stays the person's: as it was
// (on or switched off), under the new name, and never a second item that
// the session would start as well.
TEST(XdgAutostart, TheLoginItemOfAnEarlierVersionIsKeptUnderTheNewName) {
  const std::string on = "[Desktop Entry]\nType=Application\nExec=velunor --earlier\n";
  const std::string off = on + "Hidden=true\n";
  const struct Case {
    const char* name;
    std::optional<std::string> former;
    std::optional<std::string> current;
    bool starts;
    // The text the new name holds after it was read.
    std::optional<std::string> kept;
  } cases[] = {
      {"only the former, on", on, std::nullopt, true, on},
      {"only the former, switched off", off, std::nullopt, false, off},
      {"both: the newer wins", off, on, true, on},
      {"neither", std::nullopt, std::nullopt, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AutostartFolder folder("former");
    XdgAutostart autostart(folder.program("velunor"), folder.configHome());
    const auto former = folder.autostart() / "velunor.desktop";
    fs::create_directories(folder.autostart());
    if (c.former) std::ofstream(former) << *c.former;
    if (c.current) std::ofstream(autostart.entryPath()) << *c.current;
    EXPECT_EQ(autostart.startsAtLogin(), c.starts);
    EXPECT_FALSE(fs::exists(former));
    if (c.kept) {
      EXPECT_EQ(autostartEntryText(autostart.entryPath()), *c.kept);
    } else {
      EXPECT_FALSE(fs::exists(autostart.entryPath()));
    }
  }
  // Adding and removing leave no entry under the former name.
  AutostartFolder folder("former-changed");
  XdgAutostart autostart(folder.program("velunor"), folder.configHome());
  const auto former = folder.autostart() / "velunor.desktop";
  fs::create_directories(folder.autostart());
  std::ofstream(former) << off;
  ASSERT_TRUE(autostart.add().has_value());
  EXPECT_FALSE(fs::exists(former));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.autostart()), fs::directory_iterator()), 1);
  std::ofstream(former) << on;
  ASSERT_TRUE(autostart.remove().has_value());
  EXPECT_TRUE(fs::is_empty(folder.autostart()));
}

TEST(XdgAutostart, AnEntryThatCannotBeWrittenAnswersItsErrorAndLeavesNothingBehind) {
  AutostartFolder folder("failures");
  {
    // A program path no entry can hold.
    XdgAutostart autostart(folder.configHome() / "bin" / "two\nlines", folder.configHome());
    const auto refused = autostart.add();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), EINVAL);
    EXPECT_FALSE(fs::exists(autostart.entryPath()));
  }
  {
    // The autostart folder cannot be made: a file stands in its place.
    std::ofstream(folder.autostart()) << "not a folder";
    XdgAutostart autostart(folder.program("velunor"), folder.configHome());
    const auto refused = autostart.add();
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error(), 0);
    EXPECT_FALSE(autostart.startsAtLogin());
    fs::remove(folder.autostart());
  }
  {
    // A folder it may not write into: no entry and no temporary copy.
    fs::create_directories(folder.autostart());
    fs::permissions(folder.autostart(), fs::perms::owner_read | fs::perms::owner_exec);
    XdgAutostart autostart(folder.program("velunor"), folder.configHome());
    const auto refused = autostart.add();
    fs::permissions(folder.autostart(), fs::perms::owner_all);
    if (::geteuid() != 0) {
      ASSERT_FALSE(refused.has_value());
      EXPECT_EQ(refused.error(), EACCES);
      EXPECT_TRUE(fs::is_empty(folder.autostart()));
    }
  }
}

// The applications menu's entry and the login item's are one entry: the
// desktop reads the same name, icon and terminal flag from both, the menu's
// never starts at login by itself, and the login item's does.
TEST(XdgAutostart, TheLoginItemAndTheMenusEntryAgreeAndOnlyTheLoginItemStartsAtLogin) {
  AutostartFolder folder("menu");
  XdgAutostart autostart(folder.program("velunor"), folder.configHome());
  ASSERT_TRUE(autostart.add().has_value());
  const auto menu = applicationDesktopEntry("velunor", DesktopEntryUse::applications);
  GKeyFile* menuFile = g_key_file_new();
  GKeyFile* autostartFile = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_data(menuFile, menu.data(), menu.size(), G_KEY_FILE_NONE, nullptr));
  ASSERT_TRUE(g_key_file_load_from_file(autostartFile, autostart.entryPath().c_str(), G_KEY_FILE_NONE, nullptr));
  const auto value = [](GKeyFile* file, const char* key) {
    gchar* text = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
    std::string out = text != nullptr ? text : "(none)";
    g_free(text);
    return out;
  };
  for (const char* key : {"Type", "Name", "GenericName", "Comment", "Icon", "Terminal"}) {
    SCOPED_TRACE(key);
    EXPECT_NE(value(menuFile, key), "(none)");
    EXPECT_EQ(value(menuFile, key), value(autostartFile, key));
  }
  EXPECT_EQ(value(menuFile, "Exec"), "velunor");
  EXPECT_EQ(value(menuFile, "X-GNOME-Autostart-enabled"), "false");
  EXPECT_EQ(value(autostartFile, "X-GNOME-Autostart-enabled"), "(none)");
  EXPECT_EQ(value(menuFile, "NoDisplay"), "(none)");
  // The menu finds it by what it does, not only by its name.
  EXPECT_EQ(value(menuFile, "Keywords"), "dictation;speech;voice;talk;type;microphone;");
  g_key_file_free(menuFile);
  g_key_file_free(autostartFile);
}

TEST(XdgAutostart, TheConfigurationFolderFollowsTheXdgRules) {
  // The session names its own folder; a relative value is ignored.
  EXPECT_EQ(XdgAutostart::userConfigHome(), desktop().configHome());
  const std::string saved = desktop().configHome().string();
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(XdgAutostart::userConfigHome(), fs::path(std::getenv("HOME")) / ".config");
  ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests

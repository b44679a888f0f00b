// The files facility's extended attributes: set on what exists, on a
// link's target or on the link itself.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "VelunorPlatform/Simulated/real_files.hpp"

namespace VelunorPlatform::Simulated::files_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct FilesFolder : ::testing::Test {
  FilesFolder() {
    std::string pattern = (fs::temp_directory_path() / "velunor-files-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    root = pattern;
  }
  ~FilesFolder() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
  RealFiles files;
};

TEST_F(FilesFolder, AnAttributeMarksTheFileThePathNames) {
  fs::create_directory(root / "target");
  fs::create_directory_symlink(root / "target", root / "link");
  const Bytes mark = {1, 2, 3};
  constexpr int noFollow = ExtendedAttributeOption::noFollow;
  struct Case {
    const char* name;
    fs::path path;
    int options;
    std::uint32_t position;
    int result;
    int error;
  } const cases[] = {
      {"missing", root / "missing", noFollow, 0, -1, ENOENT},
      {"under a missing folder", root / "missing" / "x", 0, 0, -1, ENOENT},
      {"a position", root / "target", noFollow, 1, -1, EINVAL},
      {"the link itself", root / "link", noFollow, 0, 0, 0},
  };
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(files.setExtendedAttribute(c.path.string(), "mark", mark, c.position, c.options), c.result) << c.name;
    if (c.result != 0) {
      EXPECT_EQ(errno, c.error) << c.name;
    }
  }
  // The link carries the mark, its target does not.
  EXPECT_EQ(files.extendedAttribute((root / "link").string(), "mark", noFollow), mark);
  EXPECT_EQ(files.extendedAttribute((root / "target").string(), "mark", noFollow), std::nullopt);
  EXPECT_EQ(files.extendedAttribute((root / "link").string(), "mark", 0), std::nullopt);
  // Followed, the link's target is marked, under any spelling of its path.
  EXPECT_EQ(files.setExtendedAttribute((root / "link").string(), "mark", Bytes{9}, 0, 0), 0);
  EXPECT_EQ(files.extendedAttribute((root / "target" / ".." / "target").string(), "mark", noFollow), Bytes{9});
  // A second value replaces the first.
  EXPECT_EQ(files.setExtendedAttribute((root / "link").string(), "mark", Bytes{7}, 0, noFollow), 0);
  EXPECT_EQ(files.extendedAttribute((root / "link").string(), "mark", noFollow), Bytes{7});
  EXPECT_EQ(files.extendedAttribute((root / "link").string(), "other", noFollow), std::nullopt);
}

// A desktop's file system inside the temporary folder.
struct RootedFiles : FilesFolder {
  RootedFiles() : desktop(root.string()) {}
  void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(desktop.local(path)).parent_path());
    std::ofstream(desktop.local(path), std::ios::binary) << text;
  }
  RealFiles desktop;
};

TEST_F(RootedFiles, InformationFilesAreReadAsFlatTablesOrNotAtAll) {
  using Dictionary = PreferenceTable;
  const struct {
    const char* what;
    std::string text;
    std::optional<Dictionary> dictionary;
  } cases[] = {
      {"entries of each kind",
       "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n <key>CFBundleVersion</key>\n <string>1&lt;2 &amp; "
       "3</string>\n <key>Count</key><integer>-12</integer>\n <key>On</key><true/>\n</dict>\n</plist>\n",
       Dictionary{{"CFBundleVersion", PreferenceValue::text("1<2 & 3")},
                  {"Count", PreferenceValue::integer(-12)},
                  {"On", PreferenceValue::boolean(true)}}},
      {"an empty dictionary", "<plist><dict></dict></plist>", Dictionary{}},
      {"no dictionary", "<plist><array></array></plist>", std::nullopt},
      {"a key without a value", "<dict><key>a</key></dict>", std::nullopt},
      {"text between the entries", "<dict>x<key>a</key><string>b</string></dict>", std::nullopt},
      {"an integer that is not one", "<dict><key>a</key><integer>1x</integer></dict>", std::nullopt},
      {"an unclosed dictionary", "<dict><key>a</key><string>b</string>", std::nullopt},
  };
  for (const auto& row : cases) {
    write("/Info.plist", row.text);
    EXPECT_EQ(desktop.informationTable("/Info.plist"), row.dictionary) << row.what;
  }
  EXPECT_EQ(desktop.informationTable("/missing.plist"), std::nullopt);
}

TEST_F(RootedFiles, MovesTrashAndCopiesWorkOnRealFoldersAndCarryTheirMarks) {
  write("/Volumes/Disk/App.app/Contents/a.txt", "a");
  write("/Volumes/Disk/App.app/Contents/b/c.txt", "c");
  const std::vector<std::uint8_t> mark{1};
  ASSERT_EQ(desktop.setExtendedAttribute("/Volumes/Disk/App.app/Contents/a.txt", "mark", mark, 0, 0), 0);

  fs::create_directories(root / "Applications");
  ASSERT_TRUE(desktop.copyItem("/Volumes/Disk/App.app", "/Applications/App.app"));
  EXPECT_EQ(desktop.copyItem("/Volumes/Disk/App.app", "/Applications/App.app"), std::unexpected(EEXIST));
  EXPECT_EQ(desktop.enumerate("/Applications/App.app"),
            (std::vector<std::string>{"/Applications/App.app/Contents", "/Applications/App.app/Contents/a.txt",
                                      "/Applications/App.app/Contents/b", "/Applications/App.app/Contents/b/c.txt"}));
  EXPECT_EQ(desktop.extendedAttribute("/Applications/App.app/Contents/a.txt", "mark", 0), mark);

  // The Trash numbers a second item of the same name.
  EXPECT_EQ(desktop.trashItem("/Applications/App.app"), "/.Trash/App.app");
  ASSERT_TRUE(desktop.copyItem("/Volumes/Disk/App.app", "/Applications/App.app"));
  EXPECT_EQ(desktop.trashItem("/Applications/App.app"), "/.Trash/App.app 2");
  EXPECT_FALSE(desktop.fileExists("/Applications/App.app"));
  EXPECT_EQ(desktop.extendedAttribute("/.Trash/App.app 2/Contents/a.txt", "mark", 0), mark);

  ASSERT_TRUE(desktop.moveItem("/.Trash/App.app", "/Applications/App.app"));
  EXPECT_EQ(desktop.moveItem("/.Trash/App.app", "/Applications/App.app"), std::unexpected(ENOENT));
  EXPECT_EQ(desktop.removeExtendedAttribute("/Applications/App.app/Contents/a.txt", "mark", 0), 0);
  EXPECT_EQ(desktop.removeExtendedAttribute("/Applications/App.app/Contents/a.txt", "mark", 0), -1);
  EXPECT_EQ(errno, ENODATA);
  ASSERT_TRUE(desktop.removeItem("/Applications/App.app"));
  EXPECT_FALSE(fs::exists(root / "Applications" / "App.app"));

  // The failures a test injects leave real partial results.
  desktop.failCopyAfter(2);
  EXPECT_EQ(desktop.copyItem("/Volumes/Disk/App.app", "/Applications/Half.app"), std::unexpected(EIO));
  EXPECT_EQ(desktop.enumerate("/Applications/Half.app"), std::vector<std::string>{"/Applications/Half.app/Contents"});
  desktop.failNextMoveTo("/Applications/Moved.app/");
  EXPECT_EQ(desktop.moveItem("/Applications/Half.app", "/Applications/Moved.app"), std::unexpected(EIO));
  EXPECT_TRUE(desktop.moveItem("/Applications/Half.app", "/Applications/Moved.app"));
}

TEST_F(RootedFiles, AVolumeIsTheDeepestMountedFolderAboveAPath) {
  write("/Volumes/Disk/Inner/App.app/x", "x");
  write("/Users/ada/App.app/x", "x");
  desktop.mountVolume("/Volumes/Disk", true);
  desktop.mountVolume("/Volumes/Disk/Inner/", false);
  desktop.mountVolume("/Volumes/Dis", true);
  const struct {
    const char* path;
    bool readOnly;
    std::string volume;
  } cases[] = {
      {"/Volumes/Disk/Inner/App.app", false, "/Volumes/Disk/Inner"},
      {"/Volumes/Disk/Inner", false, "/Volumes/Disk/Inner"},
      {"/Volumes/Disk", true, "/Volumes/Disk"},
      {"/Users/ada/App.app", false, "/"},
  };
  for (const auto& row : cases) {
    const auto facts = desktop.volumeFacts(row.path);
    ASSERT_TRUE(facts) << row.path;
    EXPECT_EQ(facts->readOnly, row.readOnly) << row.path;
    EXPECT_EQ(facts->volume, row.volume) << row.path;
  }
  const auto missing = desktop.volumeFacts("/Volumes/Missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ENOENT);
  desktop.failVolumeFacts(true);
  EXPECT_FALSE(desktop.volumeFacts("/Users/ada/App.app"));
}

}  // namespace VelunorPlatform::Simulated::files_test

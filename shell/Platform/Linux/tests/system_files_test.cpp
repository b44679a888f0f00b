// The computer's own files: extended attributes as the file system keeps
// them, the desktop's Trash and its records, copies and moves that refuse
// what they would overwrite, and the caches' backup mark on them.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "VelunorPlatform/Linux/common/Files/system_files.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorShellPorts/caches_backup_exclusion.hpp"
#include "support/temporary_folder.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
constexpr int noFollow = ExtendedAttributeOption::noFollow;
// 2026-03-04 05:06:07.890 UTC.
constexpr std::int64_t trashedAt = 1'772'600'767'890;

std::string text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class SystemFilesTest : public ::testing::Test {
 protected:
  fs::path write(const fs::path& relative, const std::string& content) {
    const auto path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  VelunorPlatform::testing::TemporaryFolder folder_;
  const fs::path root_ = folder_.path();
  Simulated::ManualHostClock clock_{1'000'000'000, trashedAt};
  fs::path trash_ = root_ / "data" / "Trash";
  SystemFiles files_{clock_, trash_};
};

TEST_F(SystemFilesTest, UserAttributesAreTheFileSystemsOwnAndRefusedWhereItKeepsNone) {
  const auto file = write("file", "x");
  fs::create_symlink(file, root_ / "link");
  const Bytes mark{1, 0, 2};
  struct Case {
    const char* what;
    fs::path path;
    std::string name;
    int options;
    std::uint32_t position;
    int error;  // 0: set
  } const cases[] = {
      {"a user attribute", file, "user.velunor.mark", noFollow, 0, 0},
      {"through a link, on its target", root_ / "link", "user.velunor.through", 0, 0, 0},
      {"on a link itself", root_ / "link", "user.velunor.mark", noFollow, 0, EPERM},
      {"nothing at the path", root_ / "missing", "user.velunor.mark", noFollow, 0, ENOENT},
      {"a position", file, "user.velunor.mark", noFollow, 4, EINVAL},
      {"a name in no namespace", file, "velunor.mark", noFollow, 0, ENOTSUP},
      // The process file system keeps no attributes at all (this file is
      // the test's own to write).
      {"a file system without them", "/proc/self/comm", "user.velunor.mark", noFollow, 0, ENOTSUP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    errno = 0;
    const int result = files_.setExtendedAttribute(c.path.string(), c.name, mark, c.position, c.options);
    EXPECT_EQ(result, c.error == 0 ? 0 : -1);
    if (c.error != 0) {
      EXPECT_EQ(errno, c.error);
    }
    if (c.error == 0) {
      EXPECT_EQ(files_.extendedAttribute(c.path.string(), c.name, c.options), mark);
    }
  }
  // What another program reads is what was written.
  std::vector<char> seen(16);
  ASSERT_EQ(::getxattr(file.c_str(), "user.velunor.through", seen.data(), seen.size()), 3);
  EXPECT_EQ(Bytes(seen.begin(), seen.begin() + 3), mark);
  // A second value replaces the first; a removed one is gone, and once only.
  EXPECT_EQ(files_.setExtendedAttribute(file.string(), "user.velunor.mark", Bytes{7}, 0, noFollow), 0);
  EXPECT_EQ(files_.extendedAttribute(file.string(), "user.velunor.mark", noFollow), Bytes{7});
  EXPECT_EQ(files_.removeExtendedAttribute(file.string(), "user.velunor.mark", noFollow), 0);
  EXPECT_EQ(files_.extendedAttribute(file.string(), "user.velunor.mark", noFollow), std::nullopt);
  errno = 0;
  EXPECT_EQ(files_.removeExtendedAttribute(file.string(), "user.velunor.mark", noFollow), -1);
  EXPECT_EQ(errno, ENODATA);
}

TEST_F(SystemFilesTest, TheCachesBackupMarkIsTheOneThisDesktopsBackupsRead) {
  const auto caches = root_ / "caches" / "com.velunor.app";
  fs::create_directories(caches);
  // A mark outside the namespace a person's programs may set is refused:
  // the caches would never be marked.
  VelunorShellPorts::CachesBackupExclusion foreign(files_, {"com.example.backup", Bytes{1}});
  EXPECT_FALSE(foreign.excludeFromBackup(caches.string()));

  VelunorShellPorts::CachesBackupExclusion exclusion(files_);
  EXPECT_TRUE(exclusion.excludeFromBackup(caches.string()));
  EXPECT_TRUE(exclusion.excludeFromBackup(caches.string()));
  char seen[16] = {};
  ASSERT_EQ(::getxattr(caches.c_str(), "user.xdg.robots.backup", seen, sizeof seen), 5);
  EXPECT_EQ(std::string(seen, 5), "false");
  EXPECT_FALSE(exclusion.excludeFromBackup((root_ / "missing").string()));
}

TEST_F(SystemFilesTest, TrashingMovesTheItemBesideARecordOfWhereItWasAndWhen) {
  const auto first = write("work/notes 100%.txt", "first");
  const auto second = write("elsewhere/notes 100%.txt", "second");
  fs::create_directories(root_ / "work" / "folder" / "inner");

  const auto trashedFirst = files_.trashItem(first.string());
  ASSERT_TRUE(trashedFirst) << trashedFirst.error();
  EXPECT_EQ(*trashedFirst, (trash_ / "files" / "notes 100%.txt").string());
  // The same name again is numbered, and a folder goes whole; a path with
  // a trailing separator names the folder.
  const auto trashedSecond = files_.trashItem(second.string());
  const auto trashedFolder = files_.trashItem((root_ / "work" / "folder").string() + "/");
  ASSERT_TRUE(trashedSecond && trashedFolder);
  EXPECT_EQ(*trashedSecond, (trash_ / "files" / "notes 100%.txt 2").string());
  EXPECT_TRUE(fs::is_directory(trash_ / "files" / "folder" / "inner"));
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(text(*trashedSecond), "second");
  EXPECT_EQ(fs::status(trash_).permissions() & fs::perms::all, fs::perms::owner_all);

  const auto record = text(trash_ / "info" / "notes 100%.txt 2.trashinfo");
  std::smatch fields;
  ASSERT_TRUE(std::regex_match(
      record, fields,
      std::regex("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\n")))
      << record;
  // The path escaped as a file manager reads it back, the separators kept
  // (the temporary folder's own name needs no escape).
  EXPECT_EQ(fields[1].str(), (root_ / "elsewhere").string() + "/notes%20100%25.txt");
  // The date is the clock's wall time to the second, in local time.
  std::tm local{};
  ASSERT_NE(::strptime(fields[2].str().c_str(), "%Y-%m-%dT%H:%M:%S", &local), nullptr);
  local.tm_isdst = -1;
  EXPECT_EQ(std::mktime(&local), trashedAt / 1000);
  EXPECT_TRUE(fs::exists(trash_ / "info" / "folder.trashinfo"));

  // Nothing there: nothing trashed and no record left.
  EXPECT_EQ(files_.trashItem((root_ / "missing").string()), std::unexpected(ENOENT));
  EXPECT_FALSE(fs::exists(trash_ / "info" / "missing.trashinfo"));
  SystemFiles homeless(clock_, std::nullopt);
  EXPECT_EQ(homeless.trashItem((root_ / "elsewhere").string()), std::unexpected(ENOTSUP));
  EXPECT_EQ(SystemFiles::homeTrash({{"HOME", "/home/ada"}}), fs::path("/home/ada/.local/share/Trash"));
  EXPECT_EQ(SystemFiles::homeTrash({{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/data"}}), fs::path("/data/Trash"));
}

TEST_F(SystemFilesTest, AnItemOnAnotherFileSystemThanTheTrashStaysWhereItIs) {
  // The shared-memory file system is the one other than the temporary
  // folder's that a test may write on everywhere.
  struct stat temporary {
  }, shared{};
  if (::stat(root_.c_str(), &temporary) != 0 || ::stat("/dev/shm", &shared) != 0 || temporary.st_dev == shared.st_dev)
    GTEST_SKIP() << "no second file system to write on";
  std::string pattern = "/dev/shm/velunor-system-files-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path other = pattern;
  std::ofstream(other / "item") << "kept";
  EXPECT_EQ(files_.trashItem((other / "item").string()), std::unexpected(EXDEV));
  EXPECT_EQ(text(other / "item"), "kept");
  EXPECT_FALSE(fs::exists(trash_ / "info" / "item.trashinfo"));
  EXPECT_EQ(files_.moveItem((other / "item").string(), (root_ / "item").string()), std::unexpected(EXDEV));
  fs::remove_all(other);
}

TEST_F(SystemFilesTest, CopiesAndMovesNeverOverwriteAndCopiesKeepTheirUserAttributes) {
  const auto tree = root_ / "tree";
  write("tree/a.txt", "a");
  write("tree/b/c.txt", "c");
  fs::create_symlink("a.txt", tree / "link");
  ASSERT_EQ(files_.setExtendedAttribute((tree / "b" / "c.txt").string(), "user.velunor.mark", Bytes{3}, 0, 0), 0);
  write("taken", "taken");

  ASSERT_TRUE(files_.copyItem(tree.string(), (root_ / "copy").string()));
  EXPECT_EQ(files_.enumerate((root_ / "copy").string()),
            (std::vector<std::string>{(root_ / "copy/a.txt").string(), (root_ / "copy/b").string(),
                                      (root_ / "copy/b/c.txt").string(), (root_ / "copy/link").string()}));
  EXPECT_EQ(files_.extendedAttribute((root_ / "copy/b/c.txt").string(), "user.velunor.mark", 0), Bytes{3});
  EXPECT_EQ(fs::read_symlink(root_ / "copy" / "link"), fs::path("a.txt"));

  struct Case {
    const char* what;
    std::expected<void, int> (SystemFiles::*call)(const std::string&, const std::string&);
    fs::path from, to;
    int error;
  } const cases[] = {
      {"a copy of nothing", &SystemFiles::copyItem, root_ / "missing", root_ / "new", ENOENT},
      {"a copy onto a file", &SystemFiles::copyItem, tree, root_ / "taken", EEXIST},
      {"a move of nothing", &SystemFiles::moveItem, root_ / "missing", root_ / "new", ENOENT},
      {"a move onto a file", &SystemFiles::moveItem, tree, root_ / "taken", EEXIST},
      {"a move into no folder", &SystemFiles::moveItem, tree, root_ / "absent" / "tree", ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ((files_.*c.call)(c.from.string(), c.to.string()), std::unexpected(c.error));
    EXPECT_EQ(text(root_ / "taken"), "taken");
    EXPECT_FALSE(fs::exists(root_ / "new"));
  }
  ASSERT_TRUE(files_.moveItem(tree.string(), (root_ / "moved").string()));
  EXPECT_EQ(files_.extendedAttribute((root_ / "moved/b/c.txt").string(), "user.velunor.mark", 0), Bytes{3});
  EXPECT_FALSE(files_.fileExists(tree.string()));
  EXPECT_TRUE(files_.removeItem((root_ / "moved").string()));
  EXPECT_EQ(files_.removeItem((root_ / "moved").string()), std::unexpected(ENOENT));
}

TEST_F(SystemFilesTest, AVolumeIsTheFolderItsFileSystemIsMountedAt) {
  const auto file = write("deep/down/file", "x");
  const auto facts = files_.volumeFacts(file.string());
  ASSERT_TRUE(facts);
  ASSERT_TRUE(facts->volume);
  // Its folder holds the file on the same device, and the folder above it
  // (if any) is on another.
  struct stat of {
  }, at{}, above{};
  ASSERT_EQ(::stat(file.c_str(), &of), 0);
  ASSERT_EQ(::stat(facts->volume->c_str(), &at), 0);
  EXPECT_EQ(at.st_dev, of.st_dev);
  EXPECT_TRUE(fs::canonical(file).string().starts_with(*facts->volume));
  if (*facts->volume != "/") {
    ASSERT_EQ(::stat(fs::path(*facts->volume).parent_path().c_str(), &above), 0);
    EXPECT_NE(above.st_dev, of.st_dev);
  }
  EXPECT_FALSE(facts->readOnly);
  EXPECT_EQ(files_.volumeFacts("/proc/self/status").value().volume, "/proc");
  EXPECT_EQ(files_.volumeFacts((root_ / "missing").string()), std::unexpected(ENOENT));
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/probed_file_system.hpp"
#include "support/temporary_directory.hpp"
#include "velunor/client/cache/file_store.hpp"

extern char** environ;

namespace velunor::client::cache {
namespace {

namespace fs = std::filesystem;
using testing::describe;
using testing::file_bytes;
using testing::ProbedFileSystem;
using testing::TemporaryDirectory;
using testing::write_file;

constexpr std::string_view kBundle = "com.velunor.tests";
constexpr std::string_view kOld = R"({"old":"content"})";
constexpr std::string_view kNew = R"({"new":"content, longer than the old"})";

class RefusingExclusion final : public BackupExclusion {
 public:
  std::expected<void, SnapshotStoreFailure> exclude_from_backup(std::string_view) override {
    return std::unexpected(SnapshotStoreFailure::Storage);
  }
};

std::string outcome(const std::expected<void, SnapshotStoreFailure>& result) {
  if (result) return "ok";
  std::ostringstream out;
  out << result.error();
  return out.str();
}

std::string outcome(const std::expected<std::optional<std::string>, SnapshotStoreFailure>& result) {
  if (!result) {
    std::ostringstream out;
    out << result.error();
    return out.str();
  }
  return *result ? "bytes " + **result : "none";
}

struct StoreFixture : ::testing::Test {
  TemporaryDirectory root;
  fs::path directory = root.path() / kBundle / "SnapshotCache";
  fs::path file = directory / "snapshot-cache.v1.json";
  fs::path temporary = directory / ".snapshot-cache.v1.json.tmp";

  std::shared_ptr<FileSnapshotStore> store(
      std::shared_ptr<FileSystem> file_system = posix_file_system(),
      std::shared_ptr<BackupExclusion> exclusion = std::make_shared<BackupExclusion>()) {
    auto made = FileSnapshotStore::make(root.path(), kBundle, std::move(exclusion), std::move(file_system));
    EXPECT_TRUE(made);
    return *made;
  }

  // A protected cache holding the old content.
  void old_file() {
    fs::create_directories(directory);
    ::chmod(directory.c_str(), 0700);
    write_file(file, kOld);
  }
};

TEST(FileSnapshotStoreMake, ChecksTheBundleIdentifierAndTheRoot) {
  const fs::path root = "/var/empty/caches";
  auto exclusion = std::make_shared<BackupExclusion>();
  const std::string longest = "a." + std::string(253, 'b');
  struct Case {
    fs::path root;
    std::string bundle;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {root, longest, true},    {root, longest + "c", false},      {root, "", false},
      {root, ".hidden", false}, {root, "com/velunor", false},      {root, "com_velunor", false},
      {root, "..", false},      {root, "Com.Velunor-App.2", true}, {"relative/caches", "com.velunor", false},
  };
  for (const auto& c : cases) {
    auto made = FileSnapshotStore::make(c.root, c.bundle, exclusion);
    EXPECT_EQ(made.has_value(), c.accepted) << c.root << " " << c.bundle;
    if (!made) {
      EXPECT_EQ(made.error(), error::ClientError::local(error::LocalFailure::configuration));
    }
  }
  auto made = FileSnapshotStore::make(root, "com.velunor", exclusion);
  ASSERT_TRUE(made);
  EXPECT_EQ((*made)->directory(), root / "com.velunor" / "SnapshotCache");
  std::ostringstream debug;
  debug << **made;
  EXPECT_EQ(debug.str(), "FileSnapshotStore { .. }");
}

TEST_F(StoreFixture, EachFileSystemStateUnderEachOperation) {
  const fs::path outside = root.path() / "elsewhere.json";
  const std::string saved = "700 {snapshot-cache.v1.json file 600}";
  struct Case {
    std::string state;
    std::function<void()> arrange;
    std::string load;
    std::string verify;
    std::string prepared;
    std::string save;
    std::string after_save;
  };
  const std::vector<Case> cases = {
      {"no directory", [] {}, "none", "Unprotected", "absent", "ok", saved},
      {"an empty directory",
       [&] {
         fs::create_directories(directory);
         ::chmod(directory.c_str(), 0700);
       },
       "none", "Unprotected", "700 {}", "ok", saved},
      {"a protected file", [&] { old_file(); }, "bytes " + std::string(kOld), "ok", saved, "ok", saved},
      {"a link as the file",
       [&] {
         old_file();
         fs::remove(file);
         write_file(outside, kOld);
         fs::create_symlink(outside, file);
       },
       "NotRegularFile", "Unprotected", "700 {}", "ok", saved},
      {"a directory as the file",
       [&] {
         old_file();
         fs::remove(file);
         fs::create_directories(file / "inner");
       },
       "NotRegularFile", "Unprotected", "700 {}", "Storage", "700 {snapshot-cache.v1.json dir 755}"},
      {"an open directory",
       [&] {
         old_file();
         ::chmod(directory.c_str(), 0755);
       },
       "bytes " + std::string(kOld), "Unprotected", "755 {snapshot-cache.v1.json file 600}", "ok", saved},
      {"a readable file",
       [&] {
         old_file();
         ::chmod(file.c_str(), 0644);
       },
       "bytes " + std::string(kOld), "Unprotected", "700 {snapshot-cache.v1.json file 644}", "ok", saved},
      {"a file where the directory goes",
       [&] {
         fs::create_directories(directory.parent_path());
         write_file(directory, kOld);
       },
       "none", "Unprotected", "absent", "ok", saved},
      {"a leftover temporary file",
       [&] {
         old_file();
         write_file(temporary, "partial");
       },
       "bytes " + std::string(kOld), "ok", saved, "ok", saved},
      {"a leftover temporary directory",
       [&] {
         old_file();
         fs::create_directories(temporary / "inner");
       },
       "bytes " + std::string(kOld), "ok", saved, "ok", saved},
      {"foreign entries",
       [&] {
         old_file();
         write_file(directory / "notes.txt", "x");
         fs::create_directories(directory / "nested" / "deeper");
         fs::create_symlink(outside, directory / "dangling");
       },
       "bytes " + std::string(kOld), "ok", saved, "ok",
       "700 {dangling link, nested dir 755, notes.txt file 600, snapshot-cache.v1.json file 600}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    auto reset = [&] {
      fs::remove_all(root.path() / kBundle);
      fs::remove(outside);
      c.arrange();
    };
    reset();
    EXPECT_EQ(outcome(store()->load(1024)), c.load);
    EXPECT_EQ(outcome(store()->verify_policy_protection()), c.verify);
    EXPECT_EQ(outcome(store()->prepare()), "ok");
    EXPECT_EQ(describe(directory), c.prepared);
    reset();
    EXPECT_EQ(outcome(store()->save(kNew)), c.save);
    EXPECT_EQ(describe(directory), c.after_save);
    if (c.save == "ok") {
      EXPECT_EQ(file_bytes(file), std::string(kNew));
      EXPECT_EQ(outcome(store()->verify_policy_protection()), "ok");
      EXPECT_EQ(outcome(store()->load(1024)), "bytes " + std::string(kNew));
    }
    // Whatever a link pointed at stays as it was.
    if (fs::exists(outside)) {
      EXPECT_EQ(file_bytes(outside), std::string(kOld));
    }
    reset();
    EXPECT_EQ(outcome(store()->erase()), "ok");
    EXPECT_EQ(describe(directory), "absent");
    EXPECT_TRUE(fs::exists(root.path())) << "only the cache directory goes";
  }
}

TEST_F(StoreFixture, LoadsUpToTheLimitAndNoFurther) {
  old_file();
  const auto size = static_cast<std::uint64_t>(kOld.size());
  EXPECT_EQ(outcome(store()->load(size)), "bytes " + std::string(kOld));
  EXPECT_EQ(outcome(store()->load(size - 1)), "TooLarge");
  EXPECT_EQ(outcome(store()->load(0)), "TooLarge");
  EXPECT_EQ(outcome(store()->load(std::numeric_limits<std::uint64_t>::max())), "bytes " + std::string(kOld));
  write_file(file, "");
  EXPECT_EQ(outcome(store()->load(0)), "bytes ");
}

TEST_F(StoreFixture, ARefusedBackupExclusionWritesNothing) {
  old_file();
  EXPECT_EQ(outcome(store(posix_file_system(), std::make_shared<RefusingExclusion>())->save(kNew)), "Storage");
  EXPECT_EQ(file_bytes(file), std::string(kOld));
  EXPECT_EQ(describe(directory), "700 {snapshot-cache.v1.json file 600}");
}

TEST_F(StoreFixture, ASaveSyncsTheFileThenRenamesThenSyncsTheDirectory) {
  auto probe = std::make_shared<ProbedFileSystem>();
  ASSERT_EQ(outcome(store(probe)->save(kOld)), "ok");
  // Every directory the save made is recorded in its parent.
  EXPECT_EQ(probe->calls(),
            (std::vector<std::string>{"mkdir com.velunor.tests", "mkdir SnapshotCache",
                                      "sync_directory " + root.path().filename().string(),
                                      "sync_directory com.velunor.tests", "open .snapshot-cache.v1.json.tmp", "write",
                                      "fchmod", "fsync", "close", "rename", "sync_directory SnapshotCache"}));

  auto again = std::make_shared<ProbedFileSystem>();
  ASSERT_EQ(outcome(store(again)->save(kNew)), "ok");
  EXPECT_EQ(again->calls(), (std::vector<std::string>{"open .snapshot-cache.v1.json.tmp", "write", "fchmod", "fsync",
                                                      "close", "rename", "sync_directory SnapshotCache"}));

  auto erasing = std::make_shared<ProbedFileSystem>();
  ASSERT_EQ(outcome(store(erasing)->erase()), "ok");
  EXPECT_EQ(erasing->calls(), (std::vector<std::string>{"sync_directory com.velunor.tests"}));
}

TEST_F(StoreFixture, AFailedStepLeavesTheOldFileOrReportsTheUnsyncedRename) {
  // The calls of a save over an existing file, in order.
  const std::vector<std::string> steps = {"open", "write", "fchmod", "fsync", "close", "rename", "sync_directory"};
  for (std::size_t n = 1; n <= steps.size(); ++n) {
    SCOPED_TRACE(steps[n - 1]);
    fs::remove_all(root.path() / kBundle);
    old_file();
    auto probe = std::make_shared<ProbedFileSystem>();
    probe->fail_at = n;
    EXPECT_EQ(outcome(store(probe)->save(kNew)), "Storage");
    const bool renamed = steps[n - 1] == "sync_directory";
    EXPECT_EQ(file_bytes(file), std::string(renamed ? kNew : kOld));
    EXPECT_EQ(describe(directory), "700 {snapshot-cache.v1.json file 600}");
  }
}

// Runs the save in a child process killed just before its n-th file-system
// call; true when the save finished before that call.
bool save_killed_at(const fs::path& root, std::size_t n, std::string_view bytes) {
  const std::string program = VELUNOR_SNAPSHOT_SAVE_CHILD;
  const std::string root_text = root.string();
  const std::string bundle(kBundle);
  const std::string step = std::to_string(n);
  const std::string content(bytes);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(root_text.c_str()),
                  const_cast<char*>(bundle.c_str()),  const_cast<char*>(step.c_str()),
                  const_cast<char*>(content.c_str()), nullptr};
  pid_t child = 0;
  EXPECT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    return false;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return true;
}

TEST_F(StoreFixture, AKillAtAnyStepLeavesTheOldOrTheNewFileWhole) {
  for (const bool fresh : {false, true}) {
    std::size_t n = 1;
    for (;; ++n) {
      SCOPED_TRACE((fresh ? "first save, killed before call " : "replacing save, killed before call ") +
                   std::to_string(n));
      fs::remove_all(root.path() / kBundle);
      if (!fresh) old_file();
      const bool finished = save_killed_at(root.path(), n, kNew);
      const auto left = file_bytes(file);
      if (fresh) {
        EXPECT_TRUE(!left || *left == kNew);
      } else {
        ASSERT_TRUE(left);
        EXPECT_TRUE(*left == kOld || *left == kNew) << *left;
      }
      if (finished) {
        EXPECT_EQ(left, std::string(kNew));
        break;
      }
      // What the crash left behind never lingers: prepare and the next save
      // clear the temporary file.
      if (fs::exists(directory)) {
        auto cleaned = store();
        EXPECT_EQ(outcome(cleaned->prepare()), "ok");
        EXPECT_FALSE(fs::exists(temporary));
      }
      EXPECT_EQ(outcome(store()->save(kNew)), "ok");
      EXPECT_EQ(describe(directory), "700 {snapshot-cache.v1.json file 600}");
    }
    // Every call of the save was a kill point.
    EXPECT_GE(n, fresh ? 12U : 8U);
  }
}

}  // namespace
}  // namespace velunor::client::cache

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/crash_saves.hpp"
#include "support/probed_file_system.hpp"
#include "support/temporary_directory.hpp"
#include "velunor/client/dictation_traces/queue_format.hpp"
#include "velunor/client/reliability/file_store.hpp"
#include "velunor/client/reliability/queue_format.hpp"

namespace velunor::client::reliability::store {
namespace {

namespace fs = std::filesystem;
using cache::BackupExclusion;
using cache::SnapshotStoreFailure;
using client::testing::crash_queue_file;
using client::testing::describe;
using client::testing::file_bytes;
using client::testing::ProbedFileSystem;
using client::testing::run_child;
using client::testing::run_forked;
using client::testing::save_until_killed;
using client::testing::TemporaryDirectory;
using client::testing::write_file;
using format::ReliabilityQueueFormat;

constexpr std::string_view kName = "com.velunor.tests";
constexpr ReliabilityQueuePrepared kOwned{false, true};
constexpr ReliabilityQueuePrepared kNotOwned{false, false};
constexpr ReliabilityQueuePrepared kUnavailable{true, true};
const std::string kLockOnly = "700 {queue.lock file 600}";

class RefusingExclusion final : public BackupExclusion {
 public:
  std::expected<void, SnapshotStoreFailure> exclude_from_backup(std::string_view) override {
    return std::unexpected(SnapshotStoreFailure::Storage);
  }
};

std::string text(const ReliabilityQueueRead& read) {
  if (const auto* found = std::get_if<ReliabilityQueueFound>(&read)) return "Found " + found->bytes;
  std::ostringstream out;
  out << read;
  return out.str();
}

// "none", or the completeness and each failure: "complete: saveQueue/noSpace 1".
std::string drained(ReliabilityQueueStore& store) {
  const auto diagnostic = store.drain_storage_diagnostic();
  if (!diagnostic) return "none";
  std::string out = std::string(diagnostic->completeness().literal()) + ":";
  for (const auto& failure : diagnostic->failures()) {
    out += " " + std::string(failure.operation().literal()) + "/" + std::string(failure.cause().literal()) + " " +
           std::to_string(failure.count());
  }
  return out;
}

struct FileStoreFixture : ::testing::Test {
  TemporaryDirectory root;
  fs::path directory = root.path() / kName / "ReliabilityQueue";
  fs::path queue = directory / "reliability-queue.v1.json";
  fs::path marker = directory / "in-flight.v1";
  fs::path lock = directory / "queue.lock";
  fs::path outside = root.path() / "outside.json";
  std::shared_ptr<ProbedFileSystem> probe = std::make_shared<ProbedFileSystem>();

  std::shared_ptr<FileReliabilityQueueStore> store(
      const StoreLayout& layout = StoreLayout::reliability_queue,
      std::shared_ptr<BackupExclusion> exclusion = std::make_shared<BackupExclusion>()) {
    auto made = FileReliabilityQueueStore::make(root.path().string(), kName, std::move(exclusion), layout, probe);
    EXPECT_TRUE(made);
    return *made;
  }
  std::shared_ptr<FileReliabilityQueueStore> prepared(const StoreLayout& layout = StoreLayout::reliability_queue) {
    auto made = store(layout);
    EXPECT_EQ(made->prepare(), kOwned);
    return made;
  }
  // The file-system calls made since `from` calls had been made.
  std::vector<std::string> calls_since(std::size_t from) const {
    const auto all = probe->calls();
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
  }
  void fail(std::string call, int error) {
    probe->fail_named = std::move(call);
    probe->error = error;
  }
};

TEST_F(FileStoreFixture, MakeCreatesNothingAndNamesOnlyItsType) {
  auto exclusion = std::make_shared<BackupExclusion>();
  auto made = FileReliabilityQueueStore::make(root.path().string(), kName, exclusion);
  ASSERT_TRUE(made);
  EXPECT_EQ((*made)->directory(), directory);
  auto traces = FileDictationTraceStore::store(root.path().string(), kName, exclusion);
  ASSERT_TRUE(traces);
  EXPECT_EQ((*traces)->directory(), root.path() / kName / "DictationTraceQueue");
  EXPECT_TRUE(fs::is_empty(root.path()));
  std::ostringstream debug;
  debug << static_cast<const ReliabilityQueueStore&>(**made);
  EXPECT_EQ(debug.str(), "FileReliabilityQueueStore");

  const auto refused = error::ClientError::local(error::LocalFailure::configuration);
  EXPECT_EQ(FileReliabilityQueueStore::make("relative", kName, exclusion).error(), refused);
  EXPECT_EQ(FileReliabilityQueueStore::make(root.path().string(), "a b", exclusion).error(), refused);
  EXPECT_EQ(FileDictationTraceStore::store(root.path().string(), ".hidden", exclusion).error(), refused);
  EXPECT_EQ(FileReliabilityQueueStore::make(root.path().string(), kName, nullptr).error(), refused);
}

TEST_F(FileStoreFixture, PrepareLeavesOnlyTheStoreFilesAndFollowsNoLink) {
  const fs::path traces = root.path() / kName / "DictationTraceQueue";
  struct Case {
    std::string state;
    const StoreLayout& layout;
    std::function<void()> arrange;
    std::string after;
  };
  const auto make_directory = [](const fs::path& path) {
    fs::create_directories(path);
    ::chmod(path.c_str(), 0700);
  };
  const std::vector<Case> cases = {
      {"nothing", StoreLayout::reliability_queue, [] {}, kLockOnly},
      {"a file where the directory goes", StoreLayout::reliability_queue,
       [&] {
         fs::create_directories(directory.parent_path());
         write_file(directory, "x");
       },
       kLockOnly},
      {"an open directory with a readable lock", StoreLayout::reliability_queue,
       [&] {
         fs::create_directories(directory);
         ::chmod(directory.c_str(), 0755);
         write_file(lock, "", 0644);
       },
       kLockOnly},
      {"a directory as the lock", StoreLayout::reliability_queue,
       [&] {
         make_directory(lock / "inner");
         write_file(lock / "inner" / "x", "x");
       },
       kLockOnly},
      {"a link as the lock", StoreLayout::reliability_queue,
       [&] {
         make_directory(directory);
         fs::create_symlink(outside, lock);
       },
       kLockOnly},
      {"a link as the queue file", StoreLayout::reliability_queue,
       [&] {
         make_directory(directory);
         fs::create_symlink(outside, queue);
       },
       kLockOnly},
      {"stray and foreign entries beside the files", StoreLayout::reliability_queue,
       [&] {
         make_directory(directory);
         write_file(queue, "queue");
         write_file(marker, "marker");
         write_file(lock, "");
         write_file(directory / ".reliability-queue.v1.json.tmp", "partial");
         write_file(directory / "notes.txt", "x");
         make_directory(directory / "nested" / "deeper");
         fs::create_symlink(outside, directory / "dangling");
       },
       "700 {in-flight.v1 file 600, queue.lock file 600, reliability-queue.v1.json file 600}"},
      {"a marker in the trace directory", StoreLayout::dictation_traces,
       [&] {
         make_directory(traces);
         write_file(traces / "dictation-trace-queue.v1.json", "traces");
         write_file(traces / "in-flight.v1", "marker");
       },
       "700 {dictation-trace-queue.v1.json file 600, queue.lock file 600}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    fs::remove_all(root.path() / kName);
    write_file(outside, "outside");
    c.arrange();
    auto made = store(c.layout);
    EXPECT_EQ(made->prepare(), kOwned);
    EXPECT_EQ(describe(made->directory()), c.after);
    EXPECT_EQ(file_bytes(outside), "outside");
    EXPECT_FALSE(made->has_storage_diagnostic());
  }
}

TEST_F(FileStoreFixture, ReadsTrustOnlyRegularFilesWithinTheLimit) {
  auto made = prepared();
  EXPECT_EQ(text(made->load_queue(5)), "Absent");
  write_file(queue, "12345");
  EXPECT_EQ(text(made->load_queue(5)), "Found 12345");
  EXPECT_EQ(text(made->load_queue(4)), "Unusable");
  write_file(outside, "12345");
  fs::remove(queue);
  fs::create_symlink(outside, queue);
  EXPECT_EQ(text(made->load_queue(5)), "Unusable");
  fs::create_directory(marker);
  EXPECT_EQ(text(made->load_marker(512)), "Unusable");
  EXPECT_FALSE(made->has_storage_diagnostic()) << "nothing untrusted is a storage failure";
  EXPECT_EQ(text(prepared(StoreLayout::dictation_traces)->load_marker(512)), "Absent");

  fs::remove(queue);
  write_file(queue, "12345");
  fail("read", EIO);
  EXPECT_EQ(text(made->load_queue(5)), "Unavailable");
  fs::remove(marker);
  write_file(marker, "marker");
  fail("open in-flight.v1", EACCES);
  EXPECT_EQ(text(made->load_marker(512)), "Unavailable");
  EXPECT_EQ(drained(*made), "complete: loadMarker/permissionDenied 1 loadQueue/io 1");
}

TEST_F(FileStoreFixture, AWriteGoesThroughAFlushedTemporaryFileAndADeleteIsFlushed) {
  auto made = prepared();
  std::size_t from = probe->calls().size();
  EXPECT_EQ(made->save_queue("first"), ReliabilityQueueWrite::Done);
  EXPECT_EQ(calls_since(from),
            (std::vector<std::string>{"open .reliability-queue.v1.json.tmp", "write", "fchmod", "fsync", "close",
                                      "rename", "sync_directory ReliabilityQueue"}));
  EXPECT_EQ(made->save_marker("marker"), ReliabilityQueueWrite::Done);
  EXPECT_EQ(describe(directory),
            "700 {in-flight.v1 file 600, queue.lock file 600, reliability-queue.v1.json file 600}");
  EXPECT_EQ(text(made->load_queue(100)), "Found first");
  EXPECT_EQ(text(made->load_marker(100)), "Found marker");

  // A leftover temporary directory is cleared out of the way.
  fs::create_directories(directory / ".reliability-queue.v1.json.tmp" / "inner");
  EXPECT_EQ(made->save_queue("second"), ReliabilityQueueWrite::Done);
  EXPECT_EQ(file_bytes(queue), "second");

  from = probe->calls().size();
  EXPECT_EQ(made->save_queue(std::nullopt), ReliabilityQueueWrite::Done);
  EXPECT_EQ(calls_since(from),
            (std::vector<std::string>{"unlink reliability-queue.v1.json", "sync_directory ReliabilityQueue"}));
  from = probe->calls().size();
  EXPECT_EQ(made->save_queue(std::nullopt), ReliabilityQueueWrite::Done);
  EXPECT_TRUE(calls_since(from).empty());
  EXPECT_EQ(describe(directory), "700 {in-flight.v1 file 600, queue.lock file 600}");

  // The trace layout has no marker: saving one does nothing.
  auto traces = prepared(StoreLayout::dictation_traces);
  from = probe->calls().size();
  EXPECT_EQ(traces->save_marker("marker"), ReliabilityQueueWrite::Done);
  EXPECT_TRUE(calls_since(from).empty());
  EXPECT_EQ(describe(traces->directory()), kLockOnly);
  EXPECT_FALSE(made->has_storage_diagnostic());
}

TEST_F(FileStoreFixture, AFailedWriteKeepsTheOldFileAndRecordsItsCause) {
  struct Case {
    std::string call;
    int error;
    std::string cause;
    // The new file is in place but its rename may not outlast a crash.
    bool renamed = false;
  };
  const std::vector<Case> cases = {
      {"open .reliability-queue.v1.json.tmp", EACCES, "permissionDenied"},
      {"write", ENOSPC, "noSpace"},
      {"write", EDQUOT, "noSpace"},
      {"fchmod", EPERM, "permissionDenied"},
      {"fsync", EIO, "io"},
      {"close", EIO, "io"},
      {"rename", EROFS, "unknown"},
      {"sync_directory ReliabilityQueue", EIO, "io", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call + " " + c.cause);
    fs::remove_all(root.path() / kName);
    auto made = prepared();
    ASSERT_EQ(made->save_queue("old"), ReliabilityQueueWrite::Done);
    fail(c.call, c.error);
    EXPECT_EQ(made->save_queue("new"), ReliabilityQueueWrite::Failed);
    EXPECT_EQ(file_bytes(queue), c.renamed ? "new" : "old");
    EXPECT_EQ(describe(directory), "700 {queue.lock file 600, reliability-queue.v1.json file 600}");
    EXPECT_EQ(drained(*made), "complete: saveQueue/" + c.cause + " 1");
    // A write that is not reporting fails alike but records nothing.
    EXPECT_EQ(made->save_queue_reporting("newer", false), ReliabilityQueueWrite::Failed);
    EXPECT_FALSE(made->has_storage_diagnostic());
    probe->fail_named.reset();
  }

  // A refused backup exclusion counts as unknown: nothing is written.
  fs::remove_all(root.path() / kName);
  auto refused = store(StoreLayout::reliability_queue, std::make_shared<RefusingExclusion>());
  EXPECT_EQ(refused->prepare(), kUnavailable);
  EXPECT_EQ(refused->save_queue("new"), ReliabilityQueueWrite::Failed);
  EXPECT_EQ(drained(*refused), "complete: prepare/unknown 1 saveQueue/unknown 1");
  EXPECT_EQ(describe(directory), "700 {}");
}

TEST_F(FileStoreFixture, ALostLockFileStopsWritesUntilPreparedAgain) {
  const std::vector<std::pair<std::string, std::function<void()>>> losses = {
      {"deleted", [&] { fs::remove(lock); }},
      {"replaced",
       [&] {
         write_file(directory / "other", "");
         fs::rename(directory / "other", lock);
       }},
  };
  for (const auto& [loss, lose] : losses) {
    SCOPED_TRACE(loss);
    fs::remove_all(root.path() / kName);
    auto made = prepared();
    ASSERT_EQ(made->save_queue("kept"), ReliabilityQueueWrite::Done);
    lose();
    EXPECT_EQ(made->save_queue("new"), ReliabilityQueueWrite::Failed);
    EXPECT_EQ(made->save_marker("marker"), ReliabilityQueueWrite::Failed);
    EXPECT_EQ(made->erase(), ReliabilityQueueWrite::Failed);
    EXPECT_EQ(file_bytes(queue), "kept");
    EXPECT_EQ(text(made->load_queue(100)), "Found kept") << "reads need no lock";
    EXPECT_EQ(drained(*made), "complete: erase/unknown 1 saveMarker/unknown 1 saveQueue/unknown 1");
    // The first prepare gives up the stale lock, the next takes a fresh one.
    EXPECT_EQ(made->prepare(), kNotOwned);
    EXPECT_EQ(made->prepare(), kOwned);
    EXPECT_EQ(made->save_queue("new"), ReliabilityQueueWrite::Done);
    EXPECT_EQ(drained(*made), "complete: prepare/unknown 1");
  }
}

TEST_F(FileStoreFixture, OneStoreAtATimeOwnsTheDirectoryAcrossProcesses) {
  const std::vector<std::string> check = {"prepare", root.path().string(), std::string(kName)};
  auto first = prepared();
  ASSERT_EQ(first->save_queue("first"), ReliabilityQueueWrite::Done);
  auto second = store();
  EXPECT_EQ(second->prepare(), kNotOwned);
  EXPECT_EQ(drained(*second), "complete: prepare/lockHeld 1");
  EXPECT_EQ(second->save_queue("second"), ReliabilityQueueWrite::Failed);
  EXPECT_EQ(run_child(check).lines, std::vector<std::string>{"00"});
  // Another process cannot erase what this one holds.
  EXPECT_TRUE(run_child({"erase", root.path().string(), std::string(kName)}).exited);
  EXPECT_EQ(file_bytes(queue), "first");

  first.reset();
  EXPECT_EQ(run_child(check).lines, std::vector<std::string>{"01"});
  EXPECT_EQ(second->prepare(), kOwned);
  EXPECT_EQ(second->save_queue("second"), ReliabilityQueueWrite::Done);
}

TEST_F(FileStoreFixture, TheTallySaturatesAndDrainsFourPairsAtATime) {
  auto made = prepared();
  fail("open .reliability-queue.v1.json.tmp", ENOSPC);
  for (int i = 0; i < 100001; ++i) ASSERT_EQ(made->save_queue("x"), ReliabilityQueueWrite::Failed);
  EXPECT_TRUE(made->has_storage_diagnostic());
  EXPECT_EQ(drained(*made), "truncated: saveQueue/noSpace 100000");
  EXPECT_FALSE(made->has_storage_diagnostic());
  EXPECT_EQ(made->save_queue("x"), ReliabilityQueueWrite::Failed);
  EXPECT_EQ(drained(*made), "truncated: saveQueue/noSpace 1") << "saturation lasts until cleared";
  EXPECT_EQ(made->save_queue("x"), ReliabilityQueueWrite::Failed);
  made->clear_storage_diagnostic();
  EXPECT_EQ(drained(*made), "none");
  EXPECT_EQ(made->save_queue("x"), ReliabilityQueueWrite::Failed);
  EXPECT_EQ(drained(*made), "complete: saveQueue/noSpace 1");

  // Five pairs: the first four in byte order of their wire names, then the fifth.
  write_file(queue, "queue");
  fail("read", EIO);
  EXPECT_EQ(text(made->load_queue(100)), "Unavailable");
  write_file(marker, "marker");
  fail("open in-flight.v1", EACCES);
  EXPECT_EQ(text(made->load_marker(100)), "Unavailable");
  fail("fsync", EIO);
  EXPECT_EQ(made->save_marker("marker"), ReliabilityQueueWrite::Failed);
  fail("write", EDQUOT);
  EXPECT_EQ(made->save_queue("queue"), ReliabilityQueueWrite::Failed);
  probe->fail_named.reset();
  fs::remove(lock);
  EXPECT_EQ(made->erase(), ReliabilityQueueWrite::Failed);
  EXPECT_EQ(drained(*made), "truncated: erase/unknown 1 loadMarker/permissionDenied 1 loadQueue/io 1 saveMarker/io 1");
  EXPECT_EQ(drained(*made), "complete: saveQueue/noSpace 1");
  EXPECT_EQ(drained(*made), "none");
}

TEST_F(FileStoreFixture, EraseEmptiesTheDirectoryAndKeepsTheLock) {
  auto made = prepared();
  ASSERT_EQ(made->save_queue("queue"), ReliabilityQueueWrite::Done);
  ASSERT_EQ(made->save_marker("marker"), ReliabilityQueueWrite::Done);
  write_file(directory / "stray", "x");
  fs::create_directories(directory / "nested" / "deeper");
  const std::size_t from = probe->calls().size();
  EXPECT_EQ(made->erase(), ReliabilityQueueWrite::Done);
  EXPECT_EQ(calls_since(from).back(), "sync_directory ReliabilityQueue");
  EXPECT_EQ(describe(directory), kLockOnly);
  EXPECT_EQ(store()->prepare(), kNotOwned) << "the lock stays held";
  EXPECT_EQ(made->save_queue("again"), ReliabilityQueueWrite::Done);
}

TEST_F(FileStoreFixture, EraseIfPresentClearsOnlyLeftoverDirectories) {
  const std::string root_text = root.path().string();
  FileReliabilityQueueStore::erase_if_present(root_text, kName);
  FileDictationTraceStore::erase_if_present(root_text, kName);
  FileReliabilityQueueStore::erase_if_present(root_text, "bad name");
  EXPECT_TRUE(fs::is_empty(root.path())) << "nothing is created";

  // Leftovers of both queues from an earlier run.
  {
    auto reliability = prepared();
    ASSERT_EQ(reliability->save_queue("queue"), ReliabilityQueueWrite::Done);
    ASSERT_EQ(reliability->save_marker("marker"), ReliabilityQueueWrite::Done);
    auto traces = prepared(StoreLayout::dictation_traces);
    ASSERT_EQ(traces->save_queue("traces"), ReliabilityQueueWrite::Done);
  }
  const fs::path traces = root.path() / kName / "DictationTraceQueue";
  FileReliabilityQueueStore::erase_if_present(root_text, kName);
  EXPECT_EQ(describe(directory), kLockOnly);
  EXPECT_EQ(describe(traces), "700 {dictation-trace-queue.v1.json file 600, queue.lock file 600}");
  FileDictationTraceStore::erase_if_present(root_text, kName);
  EXPECT_EQ(describe(traces), kLockOnly);
  // The eraser let go of the lock.
  EXPECT_EQ(store()->prepare(), kOwned);
}

// Prepares a fresh store on what a killed child left and reads its file: the
// number of the file it holds, 0 for none, -1 for anything else.
int left_behind(const std::string& root, bool reliability, std::size_t up_to) {
  auto made = reliability ? FileReliabilityQueueStore::make(root, kName, std::make_shared<BackupExclusion>())
                          : FileDictationTraceStore::store(root, kName, std::make_shared<BackupExclusion>());
  EXPECT_TRUE(made);
  EXPECT_EQ((*made)->prepare(), kOwned);
  const std::string layout_files = describe((*made)->directory());
  EXPECT_EQ(layout_files.find(".tmp"), std::string::npos) << layout_files;
  const auto read = (*made)->load_queue(ReliabilityQueueFormat::kFileLimit);
  if (std::holds_alternative<ReliabilityQueueAbsent>(read)) return 0;
  const auto* found = std::get_if<ReliabilityQueueFound>(&read);
  if (!found) return -1;
  const bool decodes = reliability ? ReliabilityQueueFormat::decode(found->bytes).has_value()
                                   : dictation_traces::DictationTraceQueueFormat::decode(found->bytes).has_value();
  EXPECT_TRUE(decodes);
  for (std::size_t n = 1; n <= up_to; ++n) {
    if (found->bytes == crash_queue_file(reliability, n)) return static_cast<int>(n);
  }
  return -1;
}

TEST_F(FileStoreFixture, AKillAtAnyStepOfASaveLeavesTheOldOrTheNewFileWhole) {
  struct Case {
    std::size_t write;
    std::string step;
    int left;
  };
  // Save 1 makes the file, save 2 replaces it; the kill comes during one.
  const std::vector<Case> cases = {
      {1, "created", 0}, {1, "half", 0}, {1, "unflushed", 0}, {1, "flushed", 0}, {1, "renamed", 1}, {1, "synced", 1},
      {2, "created", 1}, {2, "half", 1}, {2, "unflushed", 1}, {2, "flushed", 1}, {2, "renamed", 2}, {2, "synced", 2},
  };
  for (const bool reliability : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(reliability ? "reliability" : "traces") + ", save " + std::to_string(c.write) +
                   " killed at " + c.step);
      fs::remove_all(root.path() / kName);
      const auto run = run_forked([&](int out) {
        return save_until_killed(out, root.path().string(), kName, reliability, 3, c.write, c.step);
      });
      EXPECT_FALSE(run.exited);
      EXPECT_EQ(run.lines.size(), c.write - 1);
      EXPECT_EQ(left_behind(root.path().string(), reliability, 3), c.left);
    }
  }
}

TEST_F(FileStoreFixture, AKillAfterAnyNumberOfSavesKeepsTheLastAcknowledgedFile) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  constexpr std::size_t kSaves = 400;
  for (int round = 0; round < 24; ++round) {
    const bool reliability = round % 2 == 0;
    const std::size_t kill_after = std::uniform_int_distribution<std::size_t>(0, 20)(random);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(kill_after));
    fs::remove_all(root.path() / kName);
    const auto run = run_forked(
        [&](int out) { return save_until_killed(out, root.path().string(), kName, reliability, kSaves, 0, "none"); },
        kill_after);
    const std::size_t acknowledged = run.lines.size();
    ASSERT_GE(acknowledged, kill_after);
    if (!run.lines.empty()) {
      ASSERT_EQ(run.lines.back(), std::to_string(acknowledged));
    }
    const int left = left_behind(root.path().string(), reliability, kSaves);
    // The last acknowledged file, or the one being saved when the kill came.
    EXPECT_GE(left, static_cast<int>(acknowledged));
    EXPECT_LE(left, static_cast<int>(acknowledged) + 1);
  }
}

}  // namespace
}  // namespace velunor::client::reliability::store

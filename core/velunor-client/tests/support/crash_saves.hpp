#pragma once

// A run of queue-file saves that kills its own process with SIGKILL at a
// chosen step of one save, for the tests of what a killed writer leaves.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "support/probed_file_system.hpp"
#include "velunor/client/dictation_traces/queue_format.hpp"
#include "velunor/client/reliability/file_store.hpp"
#include "velunor/client/reliability/queue_format.hpp"

namespace velunor::client::testing {

// The queue file a crash run saves as its n-th: no entries, and the
// partition of the device "crash-n".
inline std::string crash_queue_file(bool reliability, std::size_t n) {
  using reliability::format::ReliabilityQueueFormat;
  const std::string partition = ReliabilityQueueFormat::partition("crash-" + std::to_string(n));
  if (reliability) return ReliabilityQueueFormat::encode_parts(partition, {}, std::nullopt, {});
  return dictation_traces::DictationTraceQueueFormat::encode(partition, {});
}

// Prepares a store of the reliability or the trace layout and saves queue
// files 1 to `count`, writing to `out` each number whose save answered Done,
// one a line. During save `kill_write` the process kills itself with SIGKILL
// at `step`: "created" (the temporary file exists, nothing written), "half"
// (half the bytes written), "unflushed" (all bytes, before the flush to
// disk), "flushed", "renamed" (before the directory flush) or "synced" (the
// save has finished, not yet written to `out`). `kill_write` 0 never kills.
// Answers 0 when done, 2 when a save failed.
inline int save_until_killed(int out, const std::string& root, std::string_view name, bool reliability,
                             std::size_t count, std::size_t kill_write, std::string_view step) {
  using namespace reliability::store;
  const auto die = [] {
    ::kill(::getpid(), SIGKILL);
    std::abort();
  };
  auto probe = std::make_shared<ProbedFileSystem>();
  auto store = FileReliabilityQueueStore::make(
      root, name, std::make_shared<cache::BackupExclusion>(),
      reliability ? StoreLayout::reliability_queue : StoreLayout::dictation_traces, probe);
  if (!store || (*store)->prepare() != ReliabilityQueuePrepared{false, true}) return 2;
  const std::string directory_flush = "sync_directory " + (*store)->directory().filename().string();
  bool armed = false;
  unsigned writes_seen = 0;
  probe->before = [&](std::size_t call) {
    if (!armed) return;
    // The call about to be made.
    const std::string made = probe->calls().at(call - 1);
    if (made == "write") ++writes_seen;
    const bool at_step = (step == "created" && made == "write") || (step == "half" && writes_seen == 2) ||
                         (step == "unflushed" && made == "fsync") || (step == "flushed" && made == "close") ||
                         (step == "renamed" && made == directory_flush);
    if (at_step) die();
  };
  for (std::size_t n = 1; n <= count; ++n) {
    const std::string bytes = crash_queue_file(reliability, n);
    armed = n == kill_write;
    if (armed && step == "half") probe->write_limit = bytes.size() / 2;
    if ((*store)->save_queue(bytes) != ReliabilityQueueWrite::Done) return 2;
    if (armed && step == "synced") die();
    // Unbuffered, so that a kill loses nothing written.
    const std::string line = std::to_string(n) + "\n";
    (void)::write(out, line.data(), line.size());
  }
  return 0;
}

}  // namespace velunor::client::testing

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "cache/file_system.hpp"
#include "reliability_queue_samples.hpp"
#include "velunor/client/reliability/file_store.hpp"

namespace velunor::client::reliability::store {
namespace {

// The real file system without its flushes to disk: what durability costs.
class Unflushed final : public cache::FileSystem {
 public:
  int open(const char* path, int flags, mode_t mode) override { return real_->open(path, flags, mode); }
  ssize_t read(int fd, void* bytes, std::size_t count) override { return real_->read(fd, bytes, count); }
  ssize_t write(int fd, const void* bytes, std::size_t count) override { return real_->write(fd, bytes, count); }
  int fchmod(int fd, mode_t mode) override { return real_->fchmod(fd, mode); }
  int fsync(int) override { return 0; }
  int close(int fd) override { return real_->close(fd); }
  int rename(const char* from, const char* to) override { return real_->rename(from, to); }
  int unlink(const char* path) override { return real_->unlink(path); }
  int mkdir(const char* path, mode_t mode) override { return real_->mkdir(path, mode); }
  int sync_directory(const char*) override { return 0; }

 private:
  std::shared_ptr<cache::FileSystem> real_ = cache::posix_file_system();
};

// One save of a full queue file (about 1 MiB) replacing the previous one;
// argument 1 with the flushes to disk, 0 without.
void BM_SaveFullQueue(benchmark::State& state) {
  const bool flushed = state.range(0) == 1;
  std::string root = (std::filesystem::temp_directory_path() / "velunor-bench-XXXXXX").string();
  if (::mkdtemp(root.data()) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  {
    std::shared_ptr<cache::FileSystem> file_system =
        flushed ? cache::posix_file_system() : std::make_shared<Unflushed>();
    auto store = FileReliabilityQueueStore::make(root, "bench.velunor", std::make_shared<cache::BackupExclusion>(),
                                                 StoreLayout::reliability_queue, file_system);
    const std::string bytes =
        format::ReliabilityQueueFormat::encode_parts(format::kPartition, {}, std::nullopt, format::full_queue());
    if (!store || (*store)->prepare() != ReliabilityQueuePrepared{false, true}) {
      state.SkipWithError("the store cannot be prepared");
    } else {
      for (auto _ : state) {
        if ((*store)->save_queue(bytes) != ReliabilityQueueWrite::Done) {
          state.SkipWithError("a save failed");
          break;
        }
      }
      state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    }
  }
  std::filesystem::remove_all(root);
}
// Wall time: the flushes wait on the disk, not the processor.
BENCHMARK(BM_SaveFullQueue)->ArgName("flushed")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velunor::client::reliability::store

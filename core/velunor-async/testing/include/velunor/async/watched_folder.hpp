#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace velunor::async {

// A folder whose files code under test writes, renames and erases from its
// own threads, watched by the kernel: every change under it is told to
// test_changes(), so that a wait on a file blocks until a file changed.
class WatchedFolder {
 public:
  // Watches `root` (which must exist) and every folder under it, also those
  // made later.
  explicit WatchedFolder(const std::filesystem::path& root);
  WatchedFolder(const WatchedFolder&) = delete;
  WatchedFolder& operator=(const WatchedFolder&) = delete;
  ~WatchedFolder();

 private:
  void watch_tree(const std::filesystem::path& folder);
  void read();

  const int inotify_;
  const int stop_;
  std::mutex mutex_;
  std::map<int, std::filesystem::path> folders_;
  std::thread reader_;
};

}  // namespace velunor::async

#pragma once

// A folder whose files the core writes, erases and renames from its own
// threads, watched with inotify: each change under it is told to the waits,
// so that a wait on a file's contents blocks until the file changes.

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "ports/told_changes.hpp"

namespace VelunorCore::testing {

class WatchedFolder {
 public:
  // Watches `root` and every folder under it, also those made later.
  explicit WatchedFolder(const std::filesystem::path& root)
      : inotify_(inotify_init1(IN_CLOEXEC)), stop_(eventfd(0, EFD_CLOEXEC)) {
    if (inotify_ < 0 || stop_ < 0) throw std::runtime_error("no folder watch");
    watchTree(root);
    reader_ = std::thread([this] { read(); });
  }
  WatchedFolder(const WatchedFolder&) = delete;
  WatchedFolder& operator=(const WatchedFolder&) = delete;
  ~WatchedFolder() {
    const std::uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    reader_.join();
    ::close(inotify_);
    ::close(stop_);
  }

 private:
  static constexpr std::uint32_t kEvents =
      IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF;

  // A folder made before its watch was added may already hold files and
  // folders: they are watched, and the change is told once the watch is in
  // place, so that a wait re-checks what was made before it.
  void watchTree(const std::filesystem::path& folder) {
    std::error_code ignored;
    const int watch = inotify_add_watch(inotify_, folder.c_str(), kEvents);
    if (watch < 0) return;  // gone again already
    {
      std::lock_guard lock(mutex_);
      folders_[watch] = folder;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
      if (entry.is_directory(ignored)) watchTree(entry.path());
    }
    tellChange();
  }

  void read() {
    alignas(inotify_event) std::array<char, 16384> buffer{};
    std::array<pollfd, 2> waits{pollfd{inotify_, POLLIN, 0}, pollfd{stop_, POLLIN, 0}};
    for (;;) {
      if (::poll(waits.data(), waits.size(), -1) < 0) continue;
      if (waits[1].revents != 0) return;
      const auto got = ::read(inotify_, buffer.data(), buffer.size());
      if (got <= 0) continue;
      for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        at += sizeof(inotify_event) + event->len;
        if ((event->mask & IN_ISDIR) != 0 && (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0 && event->len > 0) {
          std::filesystem::path parent;
          {
            std::lock_guard lock(mutex_);
            parent = folders_[event->wd];
          }
          watchTree(parent / event->name);
        }
      }
      tellChange();
    }
  }

  const int inotify_;
  const int stop_;
  std::mutex mutex_;
  std::map<int, std::filesystem::path> folders_;
  std::thread reader_;
};

}  // namespace VelunorCore::testing

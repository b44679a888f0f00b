#include "velunor/async/watched_folder.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include "velunor/async/changes.hpp"

namespace velunor::async {

namespace {

constexpr std::uint32_t kEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF;

}  // namespace

WatchedFolder::WatchedFolder(const std::filesystem::path& root)
    : inotify_(inotify_init1(IN_CLOEXEC)), stop_(eventfd(0, EFD_CLOEXEC)) {
  if (inotify_ < 0 || stop_ < 0) throw std::system_error(errno, std::generic_category(), "no folder watch");
  watch_tree(root);
  reader_ = std::thread([this] { read(); });
}

WatchedFolder::~WatchedFolder() {
  const std::uint64_t one = 1;
  (void)!::write(stop_, &one, sizeof one);
  reader_.join();
  ::close(inotify_);
  ::close(stop_);
}

// A folder made before its watch was added may already hold files and
// folders: those folders are watched too, and a change is told once the
// watch is in place, so that a wait re-checks what was made before it.
void WatchedFolder::watch_tree(const std::filesystem::path& folder) {
  const int watch = inotify_add_watch(inotify_, folder.c_str(), kEvents);
  if (watch < 0) return;  // already gone again
  {
    std::lock_guard lock(mutex_);
    folders_[watch] = folder;
  }
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    if (entry.is_directory(ignored)) watch_tree(entry.path());
  }
  test_changes().notify();
}

void WatchedFolder::read() {
  alignas(inotify_event) std::array<char, 16384> buffer{};
  std::array<pollfd, 2> waits{pollfd{inotify_, POLLIN, 0}, pollfd{stop_, POLLIN, 0}};
  for (;;) {
    if (::poll(waits.data(), waits.size(), -1) < 0) continue;  // interrupted
    if (waits[1].revents != 0) return;
    const auto got = ::read(inotify_, buffer.data(), buffer.size());
    if (got <= 0) continue;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      at += sizeof(inotify_event) + event->len;
      const bool new_folder = (event->mask & IN_ISDIR) != 0 && (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
      if (new_folder && event->len > 0) {
        std::filesystem::path parent;
        {
          std::lock_guard lock(mutex_);
          parent = folders_[event->wd];
        }
        watch_tree(parent / event->name);
      }
    }
    test_changes().notify();
  }
}

}  // namespace velunor::async

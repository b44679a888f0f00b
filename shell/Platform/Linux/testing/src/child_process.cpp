#include "VelunorPlatform/Linux/testing/child_process.hpp"

#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace VelunorPlatform::Linux::testing {

namespace {

int pidDescriptor(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

int millisecondsUntil(Deadline deadline) {
  const auto now = std::chrono::steady_clock::now();
  if (deadline <= now) return 0;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
  return left > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(left);
}

namespace {

// Waits for the process behind the descriptor to exit, until the deadline.
bool waitExit(int pidFd, Deadline deadline) {
  while (true) {
    pollfd entry{pidFd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace

std::expected<ChildProcess, std::string> ChildProcess::start(const ChildRequest& request) {
  std::vector<char*> argv;
  for (const auto& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> entries;
  for (const auto& [key, value] : request.environment) entries.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // Whether the program could be started comes back through this pipe: its
  // write end closes on exec, or carries the errno of the failure.
  int status[2];
  if (::pipe2(status, O_CLOEXEC) != 0) return std::unexpected(request.name + " did not start: no pipe");
  const pid_t parent = ::getpid();
  const char* log = request.log.empty() ? nullptr : request.log.c_str();
  const bool endsWithThisProcess = request.endsWithThisProcess;

  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(status[0]);
    ::close(status[1]);
    return std::unexpected(request.name + " did not start: " + std::strerror(errno));
  }
  if (pid == 0) {
    // Only calls that are safe between fork and exec from here on. A group
    // of its own; default signal handling with nothing blocked.
    ::setpgid(0, 0);
    if (endsWithThisProcess) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
    if (log != nullptr) {
      const int empty = ::open("/dev/null", O_RDONLY);
      const int out = ::open(log, O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (empty < 0 || out < 0) ::_exit(127);
      ::dup2(empty, STDIN_FILENO);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
    }
    // Moved out of the way first, so that no descriptor given is replaced
    // before its turn.
    int moved[16];
    const std::size_t count = std::min<std::size_t>(request.descriptors.size(), 16);
    for (std::size_t i = 0; i < count; ++i) moved[i] = ::fcntl(request.descriptors[i].first, F_DUPFD_CLOEXEC, 100);
    for (std::size_t i = 0; i < count; ++i) ::dup2(moved[i], request.descriptors[i].second);
    ::execvpe(argv[0], argv.data(), envp.data());
    const int error = errno;
    [[maybe_unused]] const auto written = ::write(status[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(status[1]);
  int error = 0;
  ssize_t got = 0;
  while ((got = ::read(status[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(status[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    ::waitpid(pid, nullptr, 0);
    return std::unexpected(request.name + " did not start: " + std::strerror(error));
  }
  const int exitFd = pidDescriptor(pid);
  if (exitFd < 0) {
    const int openError = errno;
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::unexpected(request.name + ": no process descriptor: " + std::strerror(openError));
  }
  return ChildProcess(request.name, pid, exitFd, request.log);
}

ChildProcess::ChildProcess(std::string name, pid_t pid, int exitFd, std::filesystem::path log)
    : name_(std::move(name)), pid_(pid), exitFd_(exitFd), log_(std::move(log)), stopped_(false) {
  if (exitFd_ < 0) return;
  // The source only wakes the context; it goes once it has, as the
  // descriptor stays readable from then on.
  exitWake_ = g_unix_fd_source_new(exitFd_, G_IO_IN);
  g_source_set_callback(
      exitWake_, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
  g_source_attach(exitWake_, nullptr);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : name_(std::move(other.name_)),
      pid_(std::exchange(other.pid_, -1)),
      exitFd_(std::exchange(other.exitFd_, -1)),
      exitWake_(std::exchange(other.exitWake_, nullptr)),
      log_(std::move(other.log_)),
      stopped_(std::exchange(other.stopped_, true)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (!stopped_) stop(deadlineIn(std::chrono::seconds(10)));
    release();
    name_ = std::move(other.name_);
    pid_ = std::exchange(other.pid_, -1);
    exitFd_ = std::exchange(other.exitFd_, -1);
    exitWake_ = std::exchange(other.exitWake_, nullptr);
    log_ = std::move(other.log_);
    stopped_ = std::exchange(other.stopped_, true);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (!stopped_) stop(deadlineIn(std::chrono::seconds(10)));
  release();
}

void ChildProcess::release() noexcept {
  // The watch goes before its descriptor is closed.
  if (exitWake_ != nullptr) {
    g_source_destroy(exitWake_);
    g_source_unref(exitWake_);
    exitWake_ = nullptr;
  }
  if (exitFd_ >= 0) ::close(exitFd_);
  exitFd_ = -1;
}

bool ChildProcess::hasExited() const {
  pollfd entry{exitFd_, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0;
}

int ChildProcess::stop(Deadline deadline) {
  if (stopped_) return 0;
  stopped_ = true;
  ::kill(-pid_, SIGTERM);
  if (!waitExit(exitFd_, deadline)) ::kill(-pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // What the leader started may outlive it for a moment (or not have heard
  // the request); each is waited for until the deadline, then killed.
  for (const pid_t member : liveMembersOfGroup(pid_)) {
    const int memberFd = pidDescriptor(member);
    if (memberFd < 0) continue;
    if (!waitExit(memberFd, deadline)) ::kill(member, SIGKILL);
    ::close(memberFd);
  }
  // The members that became ours when their parent ended (the session makes
  // this process their reaper) are reaped here; others are their parent's.
  while (::waitpid(-pid_, nullptr, 0) > 0 || errno == EINTR) {
  }
  return status;
}

std::optional<int> ChildProcess::waitForExit(Deadline deadline) {
  if (stopped_) return std::nullopt;
  const bool ended = waitExit(exitFd_, deadline);
  const int status = stop(deadline);
  return ended ? std::optional<int>(status) : std::nullopt;
}

std::string ChildProcess::failure(const std::string& what) const {
  std::string line = name_ + " " + what;
  const auto tail = logTail(log_);
  if (!tail.empty()) line += "; its log ends: " + tail;
  return line;
}

std::string logTail(const std::filesystem::path& log, std::size_t lines) {
  std::ifstream in(log);
  std::vector<std::string> kept;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    kept.push_back(line);
    if (kept.size() > lines) kept.erase(kept.begin());
  }
  std::string joined;
  for (const auto& line : kept) {
    if (!joined.empty()) joined += " | ";
    joined += line;
  }
  return joined;
}

std::vector<ProcessEntry> runningProcesses() {
  std::vector<ProcessEntry> entries;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const auto name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // pid (comm) state ppid pgrp ...; the command may hold any character.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) continue;
    char state = 0;
    long parent = 0;
    long processGroup = 0;
    if (std::sscanf(stat.c_str() + close + 2, "%c %ld %ld", &state, &parent, &processGroup) != 3) continue;
    entries.push_back(
        {static_cast<pid_t>(std::stol(name)), state, static_cast<pid_t>(parent), static_cast<pid_t>(processGroup)});
  }
  return entries;
}

std::vector<pid_t> liveMembersOfGroup(pid_t group) {
  std::vector<pid_t> members;
  for (const auto& process : runningProcesses())
    if (process.group == group && process.state != 'Z' && process.state != 'X') members.push_back(process.pid);
  return members;
}

WaitResult waitReadable(int fd, const ChildProcess& child, Deadline deadline) {
  while (true) {
    pollfd entries[2] = {{fd, POLLIN, 0}, {child.exitDescriptor(), POLLIN, 0}};
    const int ready = ::poll(entries, 2, millisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return WaitResult::timedOut;
    if (entries[0].revents != 0) return WaitResult::ready;
    return WaitResult::exited;
  }
}

}  // namespace VelunorPlatform::Linux::testing

#include "velunor/service/log/log.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

namespace velunor::service::log {
namespace {

void write_all(std::string_view line) {
  std::size_t written = 0;
  while (written < line.size()) {
    const auto n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
}

// Whether the process set SIGPIPE aside before its first line (as the
// service's own program does at once): then a line costs one write.
bool pipe_signal_ignored() {
  static const bool ignored = [] {
    struct sigaction current {};
    return ::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
  }();
  return ignored;
}

// Writes the line whole to standard error. A reader of a pipe that has gone
// would raise SIGPIPE, which ends a process that has not set it aside (a
// program embedding the service may not have): it is held back in this
// thread for the write and taken off again, so the write just fails.
void write_line(std::string_view line) {
  if (pipe_signal_ignored()) return write_all(line);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  sigset_t pending;
  sigpending(&pending);
  const bool already = sigismember(&pending, SIGPIPE) == 1;
  write_all(line);
  if (!already) {
    const timespec none{};
    while (sigtimedwait(&pipe_signal, nullptr, &none) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

std::string_view name(Level level) noexcept {
  switch (level) {
    case Level::info:
      return "info";
    case Level::notice:
      return "notice";
    case Level::warning:
      return "warning";
    case Level::error:
      return "error";
  }
  return "info";
}

Log::Log()
    : sink_([](Level level, std::string_view text) {
        std::string line = "velunor-service: ";
        line += name(level);
        line += ": ";
        line += text;
        line += '\n';
        write_line(line);
      }) {}

Log::Log(Sink sink) : sink_(std::move(sink)) {}

void Log::write(Level level, std::string_view text) const {
  std::lock_guard lock(*mutex_);
  sink_(level, text);
}

}  // namespace velunor::service::log

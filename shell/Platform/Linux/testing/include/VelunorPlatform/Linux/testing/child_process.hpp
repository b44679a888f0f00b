#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct _GSource;

namespace VelunorPlatform::Linux::testing {

// The moment after which a wait gives up; a failure limit, never a pause.
using Deadline = std::chrono::steady_clock::time_point;
inline Deadline deadlineIn(std::chrono::milliseconds limit) { return std::chrono::steady_clock::now() + limit; }
// What is left of the wait, for poll(): 0 once passed.
int millisecondsUntil(Deadline deadline);

// What a child process is started with. Its environment is exactly this one
// (nothing is inherited); each entry of `descriptors` hands one of ours to
// the child under the number given (our descriptor -> the child's).
struct ChildRequest {
  std::string name;
  std::vector<std::string> arguments;  // arguments[0] is the program
  std::map<std::string, std::string> environment;
  // Standard output and error, appended, with standard input empty; with no
  // log the child shares this process's three.
  std::filesystem::path log;
  std::vector<std::pair<int, int>> descriptors;
  // Killed when this process dies without ending it (a crashed test).
  bool endsWithThisProcess = true;
};

// A child in a process group of its own (its identifier is the group's),
// so that whatever it starts in turn is ended with it. Ended, and every
// member of its group reaped, when the object goes.
class ChildProcess {
 public:
  static std::expected<ChildProcess, std::string> start(const ChildRequest& request);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  const std::string& name() const noexcept { return name_; }
  pid_t pid() const noexcept { return pid_; }
  const std::filesystem::path& log() const noexcept { return log_; }
  // A descriptor that turns readable once the child has exited (it is not
  // reaped by that), for waits that must notice a daemon's death.
  int exitDescriptor() const noexcept { return exitFd_; }
  // Its exit also wakes the default GLib main context, once: a wait that
  // runs the context until a condition holds sees a condition on this
  // child's end as soon as it ends.
  bool hasExited() const;

  // Asks the group to end (SIGTERM), and kills it (SIGKILL) if its leader
  // has not ended by the deadline; then reaps every member of the group.
  // Answers the leader's wait status.
  int stop(Deadline deadline);
  // Waits for the child to end by itself until the deadline, then stops it
  // as stop() does; answers its wait status if it ended by itself.
  std::optional<int> waitForExit(Deadline deadline);

  // The failure line of a daemon that did not get ready: its name, what was
  // awaited and the last lines of its log.
  std::string failure(const std::string& what) const;

 private:
  ChildProcess(std::string name, pid_t pid, int exitFd, std::filesystem::path log);

  void release() noexcept;

  std::string name_;
  pid_t pid_ = -1;
  int exitFd_ = -1;
  // The default main context's watch on the exit descriptor.
  _GSource* exitWake_ = nullptr;
  std::filesystem::path log_;
  bool stopped_ = true;
};

// The last lines of a log file, joined by " | ", for a one-line failure.
std::string logTail(const std::filesystem::path& log, std::size_t lines = 5);

// A process as the kernel lists it.
struct ProcessEntry {
  pid_t pid = 0;
  char state = 0;  // 'Z': ended, not yet reaped
  pid_t parent = 0;
  pid_t group = 0;
};
std::vector<ProcessEntry> runningProcesses();

// The identifiers of the live (not zombie) processes of a process group.
std::vector<pid_t> liveMembersOfGroup(pid_t group);

// Waits until the descriptor is readable, or the child exits, or the
// deadline passes. True when readable.
enum class WaitResult { ready, exited, timedOut };
WaitResult waitReadable(int fd, const ChildProcess& child, Deadline deadline);

}  // namespace VelunorPlatform::Linux::testing

#pragma once

// The queue store's child program run as a second process, for the tests
// that kill it mid-work.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace velunor::client::testing {

// Runs a child program with the arguments; its output, and whether it
// exited 0. With kill_after, the child is killed with SIGKILL once it has
// printed that many lines; its output is read to the end either way.
struct ChildRun {
  std::vector<std::string> lines;
  bool exited = false;
};

// Reads a started child's lines to the end, kills it with SIGKILL once it
// has written `kill_after` of them, and reaps it.
inline ChildRun finish_child(pid_t child, int out, std::optional<std::size_t> kill_after) {
  ChildRun run;
  if (kill_after == 0U) ::kill(child, SIGKILL);
  std::string pending;
  char buffer[256];
  for (;;) {
    const ssize_t got = ::read(out, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      run.lines.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
      if (kill_after == run.lines.size()) ::kill(child, SIGKILL);
    }
  }
  ::close(out);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  run.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!run.exited) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }
  return run;
}

inline ChildRun run_program(const std::string& program, std::vector<std::string> arguments,
                            std::optional<std::size_t> kill_after = std::nullopt) {
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int out[2];
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t child = 0;
  EXPECT_EQ(::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  return finish_child(child, out[0], kill_after);
}

// The same with a fork of this process that runs `body` and ends with its
// answer as the exit status, without running this process's exit handlers.
// `body` writes its lines to the descriptor it is given. Cheaper than
// starting a program, for the tests that start a child per case; the fork
// holds only the calling thread, so `body` must not need the others.
inline ChildRun run_forked(const std::function<int(int)>& body, std::optional<std::size_t> kill_after = std::nullopt) {
  int out[2];
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    ::_exit(body(out[1]));
  }
  EXPECT_GT(child, 0);
  ::close(out[1]);
  return finish_child(child, out[0], kill_after);
}

#ifdef VELUNOR_QUEUE_STORE_CHILD
inline ChildRun run_child(std::vector<std::string> arguments, std::optional<std::size_t> kill_after = std::nullopt) {
  return run_program(VELUNOR_QUEUE_STORE_CHILD, std::move(arguments), kill_after);
}
#endif

}  // namespace velunor::client::testing

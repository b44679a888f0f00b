#pragma once

// The service's own program in a process of its own, its standard output
// and error on one pipe read line by line; killed at the end if it still
// runs.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace velunor::service::testing {

// The program running with its standard error on a pipe, read line by line.
class Program {
 public:
  // `launcher`, when given, runs the program (as prlimit does, with the
  // program and its arguments after its own); `environment` adds to this
  // process's variables or replaces them.
  explicit Program(std::vector<std::string> arguments, std::vector<std::string> launcher = {},
                   const std::map<std::string, std::string>& environment = {}) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // The service's tests recognise with PocketSphinx, whose model comes
    // with the system: none of them fetches a speech model.
    if (std::find(arguments.begin(), arguments.end(), "--recogniser") == arguments.end()) {
      arguments.emplace_back("--recogniser");
      arguments.emplace_back("pocketsphinx");
    }
    arguments.insert(arguments.begin(), VELUNOR_SERVICE_PROGRAM);
    arguments.insert(arguments.begin(), launcher.begin(), launcher.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (!environment.contains(std::string(text.substr(0, text.find('='))))) variables.emplace_back(text);
    }
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, arguments.front().c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    output_ = ::fdopen(fds[0], "r");
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ != nullptr) std::fclose(output_);
  }

  // The next line; empty at the end.
  std::string line() {
    char buffer[4096];
    if (output_ == nullptr || std::fgets(buffer, sizeof buffer, output_) == nullptr) return {};
    return buffer;
  }
  // Lines until one holds `text`; that line, or empty at the end.
  std::string until(std::string_view text) {
    for (auto next = line(); !next.empty(); next = line()) {
      if (next.find(text) != std::string::npos) return next;
    }
    return {};
  }
  // Stops reading its output: the pipe's reader is gone, as a terminal's
  // or a log's that closed.
  void close_output() {
    if (output_ != nullptr) std::fclose(output_);
    output_ = nullptr;
  }
  pid_t pid() const { return pid_; }
  void signal(int number) { ::kill(pid_, number); }
  int exit_status() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
};

}  // namespace velunor::service::testing

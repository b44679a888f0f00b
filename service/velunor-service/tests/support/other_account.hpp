#pragma once

// A Python program run as another account of this computer (nobody's,
// which every system has and no service runs as), talking to the test
// line by line: its standard output read a line at a time, its standard
// input closed to tell it to end. Only root can start one.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::service::testing {

class OtherAccount {
 public:
  static constexpr uid_t kUid = 65534;

  // Whether this process may start one.
  static bool possible() { return ::geteuid() == 0; }

  OtherAccount(const std::string& script, std::vector<std::string> arguments) {
    int out[2];
    int in[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    std::vector<std::string> words{"python3", "-c", script};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    char path_variable[] = "PATH=/usr/bin:/bin";
    char* environment[] = {path_variable, nullptr};
    pid_ = ::fork();
    EXPECT_GE(pid_, 0);
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(in[0], 0);
      if (::setgroups(0, nullptr) != 0 || ::setgid(kUid) != 0 || ::setuid(kUid) != 0) ::_exit(126);
      ::execve("/usr/bin/python3", argv.data(), environment);
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    input_ = in[1];
    output_ = ::fdopen(out[0], "r");
  }
  ~OtherAccount() {
    finish();
    if (output_ != nullptr) std::fclose(output_);
  }
  OtherAccount(const OtherAccount&) = delete;
  OtherAccount& operator=(const OtherAccount&) = delete;

  // The program's next line, without its end; empty once it has ended.
  std::string line() {
    char buffer[4096];
    if (output_ == nullptr || std::fgets(buffer, sizeof buffer, output_) == nullptr) return {};
    std::string text(buffer);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // Writes a line to its input.
  void say(std::string_view text) {
    std::string line(text);
    line += '\n';
    EXPECT_EQ(::write(input_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }

  // Closes its input and waits for it to end; its exit status.
  int finish() {
    if (input_ >= 0) {
      ::close(input_);
      input_ = -1;
    }
    if (pid_ <= 0) return status_;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  FILE* output_ = nullptr;
  int status_ = -1;
};

}  // namespace velunor::service::testing

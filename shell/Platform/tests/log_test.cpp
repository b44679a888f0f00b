// The log: messages with their arguments in place, recorded line by line
// when simulated and written one line each to standard error.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "VelunorPlatform/Log/repeating_causes.hpp"
#include "VelunorPlatform/Log/standard_error_log.hpp"
#include "VelunorPlatform/Simulated/recording_log.hpp"
#include "support/temporary_folder.hpp"

namespace VelunorPlatform::log_test {

TEST(Loggers, PutEachArgumentInPlaceAndShowNoPrivateText) {
  Simulated::RecordingLog log;
  const Logger logger(log, "app.velunor.mac", "DictationConnection");
  struct Case {
    const char* name;
    std::function<void(const Logger&)> write;
    LogLevel level;
    std::string text;
  };
  const Case cases[] = {
      {"public texts and a number",
       [](const Logger& l) {
         l.log(LogLevel::notice, "Dictation {}: {} after {} ms",
               {LogArgument::publicText("opening"), LogArgument::publicText("ready"), LogArgument::number(-12)});
       },
       LogLevel::notice, "Dictation opening: ready after -12 ms"},
      {"a text not marked public",
       [](const Logger& l) { l.log(LogLevel::error, "user {} signed in", {LogArgument::text("ada@example.com")}); },
       LogLevel::error, "user <private> signed in"},
      {"a placeholder without an argument stays",
       [](const Logger& l) { l.log(LogLevel::debug, "{} and {}", {LogArgument::number(1)}); }, LogLevel::debug,
       "1 and {}"},
      {"no arguments", [](const Logger& l) { l.log(LogLevel::fault, "plain {}"); }, LogLevel::fault, "plain {}"},
      {"an argument that looks like a placeholder is not filled",
       [](const Logger& l) {
         l.log(LogLevel::info, "{}{}", {LogArgument::publicText("{}"), LogArgument::publicText("x")});
       },
       LogLevel::info, "{}x"},
  };
  std::vector<LogLine> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.write(logger);
    expected.push_back({"app.velunor.mac", "DictationConnection", c.level, c.text});
    EXPECT_EQ(log.lines().back(), expected.back());
  }
  EXPECT_EQ(log.lines(), expected);
}

// Standard error sent to a file while the object lives.
class CapturedStandardError {
 public:
  explicit CapturedStandardError(const std::filesystem::path& file) : file_(file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~CapturedStandardError() { restore(); }
  std::string restoreAndRead() {
    restore();
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::filesystem::path file_;
  int saved_ = -1;
};

TEST(StandardErrorLogs, WriteEachMessageAsOneLine) {
  testing::TemporaryFolder folder;
  StandardErrorLog log;
  const Logger logger(log, "app.velunor.mac", "DictationConnection");
  CapturedStandardError captured(folder.path() / "stderr");
  logger.log(LogLevel::notice, "Token read: {} after {} ms",
             {LogArgument::publicText("ready"), LogArgument::number(3)});
  logger.log(LogLevel::error, "a {} in the text", {LogArgument::publicText("line\nbreak\\ and\ttab")});
  EXPECT_EQ(captured.restoreAndRead(),
            "velunor [DictationConnection] notice: Token read: ready after 3 ms\n"
            "velunor [DictationConnection] error: a line\\nbreak\\\\ and\\x09tab in the text\n");
}

// A cause that repeats is said once a minute, the next line counting what
// was held back; another cause is said at once, and a cause quiet for a
// minute is said again with nothing held back.
TEST(RepeatingCauses, SayEachCauseOnceAMinuteAndCountTheRest) {
  using namespace std::chrono_literals;
  RepeatingCauses causes;
  const RepeatingCauses::Clock::time_point start{};
  struct Step {
    const char* cause;
    RepeatingCauses::Clock::duration at;
    std::optional<std::size_t> admitted;
  };
  const Step steps[] = {
      {"bus gone", 0s, 0},  {"bus gone", 1s, std::nullopt},  {"bus gone", 59s, std::nullopt}, {"no portal", 59s, 0},
      {"bus gone", 60s, 2}, {"bus gone", 61s, std::nullopt}, {"no portal", 200s, 0},          {"bus gone", 200s, 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.cause) + " at " + std::to_string(step.at.count()));
    EXPECT_EQ(causes.admit(step.cause, start + step.at), step.admitted);
  }
}

}  // namespace VelunorPlatform::log_test

// The log: messages with their arguments in place, recorded line by line
// when simulated and written one line each to standard error.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "VelunorPlatform/Log/standard_error_log.hpp"
#include "VelunorPlatform/Simulated/recording_log.hpp"
#include "support/temporary_folder.hpp"

namespace VelunorPlatform::log_test {

TEST(Loggers, PutEachArgumentInPlaceAndShowNoPrivateText) {
  Simulated::RecordingLog log;
  const Logger logger(log, "app.velunor.mac", "DictationConnection");
  struct Case {
    const char* name;
    LogLevel level;
    std::string format;
    std::vector<LogArgument> arguments;
    std::string text;
  };
  const Case cases[] = {
      {"public texts and a number",
       LogLevel::notice,
       "Dictation {}: {} after {} ms",
       {LogArgument::publicText("opening"), LogArgument::publicText("ready"), LogArgument::number(-12)},
       "Dictation opening: ready after -12 ms"},
      {"a text not marked public", LogLevel::error, "user {} signed in", {LogArgument::text("ada@example.com")},
       "user <private> signed in"},
      {"a placeholder without an argument stays", LogLevel::debug, "{} and {}", {LogArgument::number(1)}, "1 and {}"},
      {"no placeholders", LogLevel::fault, "plain", {}, "plain"},
      {"an argument that looks like a placeholder is not filled",
       LogLevel::info,
       "{}{}",
       {LogArgument::publicText("{}"), LogArgument::publicText("x")},
       "{}x"},
  };
  std::vector<LogLine> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    switch (c.arguments.size()) {
      case 0:
        logger.log(c.level, c.format);
        break;
      case 1:
        logger.log(c.level, c.format, {c.arguments[0]});
        break;
      case 2:
        logger.log(c.level, c.format, {c.arguments[0], c.arguments[1]});
        break;
      default:
        logger.log(c.level, c.format, {c.arguments[0], c.arguments[1], c.arguments[2]});
        break;
    }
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
  logger.log(LogLevel::notice, "Token read: {} after {} ms", {LogArgument::publicText("ready"), LogArgument::number(3)});
  logger.log(LogLevel::error, "a {} in the text", {LogArgument::publicText("line\nbreak\\ and\ttab")});
  EXPECT_EQ(captured.restoreAndRead(),
            "app.velunor.mac [DictationConnection] notice: Token read: ready after 3 ms\n"
            "app.velunor.mac [DictationConnection] error: a line\\nbreak\\\\ and\\x09tab in the text\n");
}

}  // namespace VelunorPlatform::log_test

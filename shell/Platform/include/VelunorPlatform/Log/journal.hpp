#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace VelunorPlatform {

// The levels of a log message; notice is the default level.
enum class LogLevel : std::uint8_t { debug, info, notice, error, fault };

std::string_view logLevelName(LogLevel level) noexcept;

// One argument of a log message. A text is private unless marked public:
// the log shows "<private>" in its place. A number is always shown.
class LogArgument {
 public:
  static LogArgument publicText(std::string text) { return LogArgument(std::move(text), true); }
  static LogArgument text(std::string text) { return LogArgument(std::move(text), false); }
  static LogArgument number(std::int64_t value) { return LogArgument(value); }

  // The argument as the log shows it.
  std::string shown() const;

 private:
  LogArgument(std::string text, bool isPublic) : value_(std::move(text)), public_(isPublic) {}
  explicit LogArgument(std::int64_t value) : value_(value), public_(true) {}

  std::variant<std::string, std::int64_t> value_;
  bool public_;
};

// A message as it reaches the log: the arguments already in place.
struct LogLine {
  std::string subsystem;
  std::string category;
  LogLevel level = LogLevel::notice;
  std::string text;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

// Where the program's messages go: standard error, which the journal keeps
// for a program the session started, or a recording in tests. Any thread.
class Journal {
 public:
  virtual ~Journal() = default;
  virtual void write(const LogLine& line) = 0;
};

// A logger of one subsystem (a reverse-domain name) and one category.
class Logger {
 public:
  Logger(Journal& log, std::string subsystem, std::string category)
      : log_(&log), subsystem_(std::move(subsystem)), category_(std::move(category)) {}

  // Writes the message: each "{}" of the format is the next argument as
  // the log shows it; a "{}" without an argument stays as it is.
  void log(LogLevel level, std::string_view format, std::initializer_list<LogArgument> arguments = {}) const;

 private:
  Journal* log_;
  std::string subsystem_;
  std::string category_;
};

}  // namespace VelunorPlatform

#include "VelunorPlatform/Log/journal.hpp"

#include <string>

namespace VelunorPlatform {

std::string_view logLevelName(LogLevel level) noexcept {
  switch (level) {
    case LogLevel::debug:
      return "debug";
    case LogLevel::info:
      return "info";
    case LogLevel::notice:
      return "notice";
    case LogLevel::error:
      return "error";
    case LogLevel::fault:
      return "fault";
  }
  return "notice";
}

std::string LogArgument::shown() const {
  if (const auto* number = std::get_if<std::int64_t>(&value_)) return std::to_string(*number);
  return public_ ? std::get<std::string>(value_) : std::string("<private>");
}

void Logger::log(LogLevel level, std::string_view format, std::initializer_list<LogArgument> arguments) const {
  std::string text;
  text.reserve(format.size());
  auto next = arguments.begin();
  std::size_t at = 0;
  while (at < format.size()) {
    const auto placeholder = format.find("{}", at);
    if (placeholder == std::string_view::npos || next == arguments.end()) {
      text.append(format.substr(at));
      break;
    }
    text.append(format.substr(at, placeholder - at));
    text += (next++)->shown();
    at = placeholder + 2;
  }
  log_->write(LogLine{subsystem_, category_, level, std::move(text)});
}

}  // namespace VelunorPlatform

#include "velunor/service/log/log.hpp"

#include <cstdio>
#include <string>

namespace velunor::service::log {

std::string_view name(Level level) noexcept {
  switch (level) {
    case Level::info: return "info";
    case Level::notice: return "notice";
    case Level::warning: return "warning";
    case Level::error: return "error";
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
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
      }) {}

Log::Log(Sink sink) : sink_(std::move(sink)) {}

void Log::write(Level level, std::string_view text) const {
  std::lock_guard lock(*mutex_);
  sink_(level, text);
}

}  // namespace velunor::service::log

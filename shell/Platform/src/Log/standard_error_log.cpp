#include "VelunorPlatform/Log/standard_error_log.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace VelunorPlatform {

namespace {

void appendEscaped(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  for (const char raw : text) {
    const auto c = static_cast<unsigned char>(raw);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    } else {
      out.push_back(raw);
    }
  }
}

}  // namespace

void StandardErrorLog::write(const LogLine& line) {
  std::string out;
  appendEscaped(out, program_);
  out += " [";
  appendEscaped(out, line.category);
  out += "] ";
  out += logLevelName(line.level);
  out += ": ";
  appendEscaped(out, line.text);
  out.push_back('\n');
  // One write per line, so that lines of several threads do not mix.
  std::size_t written = 0;
  while (written < out.size()) {
    const ssize_t wrote = ::write(STDERR_FILENO, out.data() + written, out.size() - written);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    written += static_cast<std::size_t>(wrote);
  }
}

}  // namespace VelunorPlatform

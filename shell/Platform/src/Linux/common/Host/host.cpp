#include "VelunorPlatform/Linux/common/Host/host.hpp"

#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace VelunorPlatform::Linux {

namespace {

std::optional<std::string> fileText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// One assigned value read as the shell reads it; none when a quote is left
// open. Unquoted blanks end the value (what follows is a comment or a
// command, not part of it).
std::optional<std::string> shellWord(std::string_view text) {
  std::string value;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at++];
    if (c == ' ' || c == '\t' || c == '\r') break;
    if (c == '\\') {
      if (at < text.size()) value += text[at++];
    } else if (c == '\'') {
      const auto close = text.find('\'', at);
      if (close == std::string_view::npos) return std::nullopt;
      value += text.substr(at, close - at);
      at = close + 1;
    } else if (c == '"') {
      for (;;) {
        if (at >= text.size()) return std::nullopt;
        const char inner = text[at++];
        if (inner == '"') break;
        if (inner == '\\' && at < text.size() && std::string_view("$\"`\\").find(text[at]) != std::string_view::npos)
          value += text[at++];
        else
          value += inner;
      }
    } else {
      value += c;
    }
  }
  return value;
}

}  // namespace

Host::Host() : osReleasePaths_{"/etc/os-release", "/usr/lib/os-release"}, cpuInfoPath_("/proc/cpuinfo") {}

Host::Host(std::string osReleasePath, std::string cpuInfoPath)
    : osReleasePaths_{std::move(osReleasePath)}, cpuInfoPath_(std::move(cpuInfoPath)) {}

std::optional<std::string> Host::processorModelName() {
  const auto text = fileText(cpuInfoPath_);
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos || trimmed(std::string_view(line).substr(0, colon)) != "model name") continue;
    return trimmed(std::string_view(line).substr(colon + 1));
  }
  return std::nullopt;
}

// The first of the files that exists, as the distribution's own rule says:
// the one in /etc replaces the one in /usr/lib entirely.
std::optional<std::string> Host::osReleaseText() const {
  for (const auto& path : osReleasePaths_)
    if (auto text = fileText(path)) return text;
  return std::nullopt;
}

SystemRelease Host::systemRelease() {
  const auto text = osReleaseText();
  if (!text) return {};
  return {osReleaseField(*text, "NAME"), osReleaseField(*text, "PRETTY_NAME"), osReleaseField(*text, "VERSION_ID")};
}

std::optional<OperatingSystemVersion> Host::parseVersion(std::string_view text) {
  OperatingSystemVersion version;
  std::int64_t* parts[] = {&version.majorVersion, &version.minorVersion, &version.patchVersion};
  std::size_t at = 0;
  for (std::size_t part = 0; part < 3; ++part) {
    if (at >= text.size() || text[at] < '0' || text[at] > '9') {
      if (part == 0) return std::nullopt;
      break;
    }
    std::int64_t number = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      if (number > 100'000'000) return std::nullopt;
      number = number * 10 + (text[at++] - '0');
    }
    *parts[part] = number;
    if (at >= text.size() || text[at] != '.') break;
    ++at;
  }
  return version;
}

std::optional<std::string> Host::osReleaseField(std::string_view text, std::string_view field) {
  std::optional<std::string> found;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (!line.starts_with(field) || line.size() <= field.size() || line[field.size()] != '=') continue;
    if (auto value = shellWord(line.substr(field.size() + 1))) found = std::move(value);
  }
  return found;
}

OperatingSystemVersion Host::operatingSystemVersion() {
  if (const auto text = osReleaseText())
    if (const auto field = osReleaseField(*text, "VERSION_ID"))
      if (const auto version = parseVersion(*field)) return *version;
  utsname system{};
  if (::uname(&system) == 0)
    if (const auto version = parseVersion(system.release)) return *version;
  return {};
}

std::string Host::hostName() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

std::int32_t Host::processIdentifier() { return static_cast<std::int32_t>(::getpid()); }

std::string Host::uuidText() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const auto got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  // Version 4, the variant of RFC 4122.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}
}  // namespace VelunorPlatform::Linux

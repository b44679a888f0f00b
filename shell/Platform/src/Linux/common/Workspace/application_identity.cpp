#include "VelunorPlatform/Linux/common/Workspace/application_identity.hpp"

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace VelunorPlatform::Linux {

namespace {

constexpr std::string_view desktopSuffix = ".desktop";
constexpr std::string_view localPrefix = "linux.";
constexpr std::size_t bundleIdentifierLimit = 255;

bool isIdentifierCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Two or more dot-separated parts of letters, digits and hyphens.
bool isReverseDns(std::string_view id) {
  if (id.empty() || id.size() > bundleIdentifierLimit) return false;
  std::size_t parts = 1;
  bool emptyPart = true;
  for (const char c : id) {
    if (c == '.') {
      if (emptyPart) return false;
      ++parts;
      emptyPart = true;
    } else if (isIdentifierCharacter(c)) {
      emptyPart = false;
    } else {
      return false;
    }
  }
  return !emptyPart && parts >= 2;
}
// A process's environment is read no further than this.
constexpr std::size_t environmentLimit = 1 << 20;

std::string withoutSuffix(std::string id) {
  if (id.ends_with(desktopSuffix)) id.resize(id.size() - desktopSuffix.size());
  return id;
}

// The value of one variable of the process's environment as it started.
std::optional<std::string> environmentValue(std::int32_t pid, std::string_view name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  if (!file) return std::nullopt;
  std::string entry;
  std::size_t read = 0;
  while (read < environmentLimit && std::getline(file, entry, '\0')) {
    read += entry.size() + 1;
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
      return entry.substr(name.size() + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> bundleIdentifierOf(std::string_view applicationId) {
  if (isReverseDns(applicationId)) return std::string(applicationId);
  std::string shaped(localPrefix);
  bool partStarted = false;
  for (const char c : applicationId) {
    if (c == '.') {
      // Empty parts are left out: "a..b" and ".a" keep their words.
      if (partStarted) shaped += '.';
      partStarted = false;
    } else {
      shaped += isIdentifierCharacter(c) ? c : '-';
      partStarted = true;
    }
  }
  if (!shaped.empty() && shaped.back() == '.') shaped.pop_back();
  if (!isReverseDns(shaped)) return std::nullopt;
  return shaped;
}

std::vector<std::string> applicationIdsOf(std::string_view bundleIdentifier) {
  std::vector<std::string> ids{std::string(bundleIdentifier)};
  if (bundleIdentifier.starts_with(localPrefix) && bundleIdentifier.size() > localPrefix.size())
    ids.emplace_back(bundleIdentifier.substr(localPrefix.size()));
  return ids;
}

std::optional<std::string> executableName(std::int32_t pid) {
  std::error_code error;
  const auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error || target.empty()) return std::nullopt;
  return target.filename().string();
}

std::optional<std::string> launchedDesktopFile(std::int32_t pid) {
  // The launcher names the process it started beside the file: its
  // children inherit both and are not that process.
  if (environmentValue(pid, "GIO_LAUNCHED_DESKTOP_FILE_PID") != std::to_string(pid)) return std::nullopt;
  auto file = environmentValue(pid, "GIO_LAUNCHED_DESKTOP_FILE");
  if (!file || !file->ends_with(desktopSuffix) || !std::filesystem::path(*file).is_absolute()) return std::nullopt;
  return file;
}

std::string desktopFileId(std::string_view path) {
  const auto file = std::filesystem::path(path).lexically_normal();
  std::vector<std::filesystem::path> folders{std::filesystem::path(g_get_user_data_dir()) / "applications"};
  for (const gchar* const* data = g_get_system_data_dirs(); *data != nullptr; ++data)
    folders.push_back(std::filesystem::path(*data) / "applications");
  for (const auto& folder : folders) {
    const auto relative = file.lexically_relative(folder.lexically_normal());
    if (relative.empty() || *relative.begin() == "..") continue;
    std::string id;
    for (const auto& part : relative) {
      if (!id.empty()) id += '-';
      id += part.string();
    }
    return withoutSuffix(std::move(id));
  }
  return withoutSuffix(file.filename().string());
}

std::optional<std::string> applicationIdentifier(std::int32_t pid, std::optional<std::string_view> toolkitId) {
  if (toolkitId && !toolkitId->empty()) return withoutSuffix(std::string(*toolkitId));
  if (const auto launched = launchedDesktopFile(pid)) return desktopFileId(*launched);
  return executableName(pid);
}

}  // namespace VelunorPlatform::Linux

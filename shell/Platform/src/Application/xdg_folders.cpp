#include "VelunorPlatform/Application/xdg_folders.hpp"

#include <system_error>

namespace VelunorPlatform {

namespace {

std::optional<std::filesystem::path> absoluteValue(const ProcessEnvironment& environment, const char* name) {
  const auto found = environment.find(name);
  if (found == environment.end() || found->second.empty()) return std::nullopt;
  std::filesystem::path path(found->second);
  return path.is_absolute() ? std::optional(std::move(path)) : std::nullopt;
}

struct Rule {
  const char* variable;
  const char* belowHome;
};

Rule ruleOf(XdgFolder folder) {
  switch (folder) {
    case XdgFolder::config:
      return {"XDG_CONFIG_HOME", ".config"};
    case XdgFolder::data:
      return {"XDG_DATA_HOME", ".local/share"};
    case XdgFolder::state:
      return {"XDG_STATE_HOME", ".local/state"};
    case XdgFolder::cache:
      return {"XDG_CACHE_HOME", ".cache"};
  }
  return {"XDG_DATA_HOME", ".local/share"};
}

}  // namespace

std::optional<std::filesystem::path> xdgFolder(const ProcessEnvironment& environment, XdgFolder folder) {
  const auto rule = ruleOf(folder);
  if (const auto chosen = absoluteValue(environment, rule.variable)) return chosen->lexically_normal();
  if (const auto home = absoluteValue(environment, "HOME")) return (*home / rule.belowHome).lexically_normal();
  return std::nullopt;
}

std::optional<std::filesystem::path> applicationFolder(const ProcessEnvironment& environment, XdgFolder folder) {
  auto base = xdgFolder(environment, folder);
  if (!base) return std::nullopt;
  return *base / applicationFolderName;
}

std::optional<std::string> userFilePath(std::string_view value, const ProcessEnvironment& environment) {
  const auto below = [](const std::optional<std::filesystem::path>& folder,
                        std::string_view rest) -> std::optional<std::string> {
    if (!folder) return std::nullopt;
    return (*folder / rest).lexically_normal().string();
  };
  if (value.starts_with("~/")) return below(absoluteValue(environment, "HOME"), value.substr(2));
  if (constexpr std::string_view data = "$XDG_DATA_HOME/"; value.starts_with(data))
    return below(xdgFolder(environment, XdgFolder::data), value.substr(data.size()));
  return std::string(value);
}

std::filesystem::path userDefaultsFile(const ProcessEnvironment& environment,
                                       std::span<const std::string_view> formerFolderNames) {
  const auto folder =
      applicationFolder(environment, XdgFolder::config).value_or(std::filesystem::path(".") / applicationFolderName);
  const auto file = folder / "defaults";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const auto data = xdgFolder(environment, XdgFolder::data);
  if (!data || std::filesystem::exists(std::filesystem::symlink_status(file, error))) return file;
  for (const auto name : formerFolderNames) {
    const auto former = *data / name / "defaults";
    if (!std::filesystem::is_regular_file(former, error)) continue;
    // A move keeps the file whole; across file systems a copy does, and the
    // file here then wins over the one left behind.
    std::filesystem::rename(former, file, error);
    if (error) std::filesystem::copy_file(former, file, error);
    break;
  }
  return file;
}

}  // namespace VelunorPlatform

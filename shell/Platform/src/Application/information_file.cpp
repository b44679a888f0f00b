#include "VelunorPlatform/Application/information_file.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "VelunorPlatform/Application/xdg_folders.hpp"
#include "VelunorPlatform/Defaults/file_user_defaults.hpp"

namespace VelunorPlatform {

namespace {

constexpr std::string_view informationFileName = "velunor.info";

// A key as one line can show it: control characters become '?'.
std::string shown(std::string_view key) {
  std::string out(key);
  std::ranges::replace_if(
      out, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
  return out;
}

}  // namespace

std::string informationFileBeside(const std::string& executable) {
  return executable.empty() ? std::string() : executable + ".info";
}

std::filesystem::path informationFileFor(const std::filesystem::path& executable,
                                         const ProcessEnvironment& environment) {
  std::vector<std::filesystem::path> candidates;
  if (const auto folder = applicationFolder(environment, XdgFolder::config))
    candidates.push_back(*folder / informationFileName);
  if (!executable.empty()) {
    candidates.push_back(executable.parent_path().parent_path() / "share" / applicationFolderName /
                         informationFileName);
  }
  const std::filesystem::path beside = informationFileBeside(executable.string());
  for (const auto& candidate : candidates) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return beside;
}

InformationReading readInformation(const std::filesystem::path& file, const ProcessEnvironment& environment,
                                   std::span<const std::string_view> pathKeys) {
  InformationReading read;
  auto reading = file.empty() ? std::nullopt : FileUserDefaults::readingOf(file);
  if (!reading) return read;
  if (const auto& problem = reading->problem) {
    std::string line = file.string() + ": line " + std::to_string(problem->line);
    if (problem->line == 1) {
      line += " is not \"velunor-defaults 1\"; nothing of it is read";
    } else {
      if (problem->key) line += " (key " + shown(*problem->key) + ")";
      line += " is malformed; the " + std::to_string(reading->entries.size()) + " entries before it are read";
    }
    read.complaints.push_back(std::move(line));
  }
  for (const auto key : pathKeys) {
    const auto found = reading->entries.find(key);
    if (found == reading->entries.end()) continue;
    const auto* text = found->second.as<std::string>();
    if (text == nullptr) continue;
    if (auto path = userFilePath(*text, environment)) {
      found->second = PreferenceValue::text(std::move(*path));
    } else {
      read.complaints.push_back(file.string() + ": key " + shown(key) + " names a folder this user does not have (" +
                                shown(*text) + "); it is left out");
      reading->entries.erase(found);
    }
  }
  read.information = ApplicationInformation(std::move(reading->entries));
  return read;
}

}  // namespace VelunorPlatform

#include "VelunorAgent/System/this_computer_description.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "VelunorCore/boundary_converter.hpp"

namespace VelunorAgent {

namespace {

constexpr std::size_t brandLimit = 256;

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> list;
  while (!text.empty()) {
    const auto space = text.find(' ');
    const auto word = text.substr(0, space);
    if (!word.empty()) list.push_back(word);
    if (space == std::string_view::npos) break;
    text.remove_prefix(space + 1);
  }
  return list;
}

bool isChipWord(std::string_view word) {
  if (word.size() < 2 || word.front() != 'M') return false;
  return std::ranges::all_of(word.substr(1), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> ThisComputerDescription::chipFromBrand(std::string_view brand) {
  const auto parts = words(brand);
  if (parts.size() < 2 || parts.size() > 3 || parts[0] != "Apple" || !isChipWord(parts[1])) return std::nullopt;
  std::string chip(parts[1]);
  if (parts.size() == 3) {
    if (parts[2] != "Pro" && parts[2] != "Max" && parts[2] != "Ultra") return std::nullopt;
    chip += ' ';
    chip += parts[2];
  }
  return chip;
}

std::optional<std::string> ThisComputerDescription::systemFromVersion(std::int64_t major, std::int64_t minor) {
  for (const auto& [version, name] : marketingNames)
    if (version == major) return std::string(name) + ' ' + std::to_string(major) + '.' + std::to_string(minor);
  return std::nullopt;
}

namespace SystemThisComputer {

std::optional<std::string> processorBrand(VelunorPlatform::Host& host) {
  static const std::string name = "machdep.cpu.brand_string";
  std::size_t size = 0;
  if (host.sysctlByName(name, nullptr, &size) != 0 || size == 0 || size > brandLimit) return std::nullopt;
  std::vector<std::uint8_t> buffer(size, 0);
  if (host.sysctlByName(name, buffer.data(), &size) != 0) return std::nullopt;
  // The kernel's answer is the zeroed buffer as it left it, up to the first
  // zero byte.
  const auto end = std::ranges::find(buffer, std::uint8_t{0});
  return VelunorCore::decodeUtf8Repairing(std::span(buffer.begin(), end));
}

ThisComputerDescription describe(VelunorPlatform::Host& host, std::string name) {
  ThisComputerDescription description{std::move(name), std::nullopt, std::nullopt};
  if (const auto brand = processorBrand(host)) description.chip = ThisComputerDescription::chipFromBrand(*brand);
  const auto version = host.operatingSystemVersion();
  description.system = ThisComputerDescription::systemFromVersion(version.majorVersion, version.minorVersion);
  return description;
}

}  // namespace SystemThisComputer

}  // namespace VelunorAgent

#include "VelunorAgent/System/this_computer_description.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "VelunorCore/boundary_converter.hpp"

namespace VelunorAgent {

namespace {

constexpr std::size_t modelNameLimit = 256;
// What the UTF-8 repair puts in place of a byte that was not text.
constexpr std::string_view replacement = "\xef\xbf\xbd";

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> list;
  while (!text.empty()) {
    const auto blank = text.find_first_of(" \t\n\r\f\v");
    if (blank != 0) list.emplace_back(text.substr(0, blank));
    if (blank == std::string_view::npos) break;
    text.remove_prefix(blank + 1);
  }
  return list;
}

std::string joined(const std::vector<std::string>& list) {
  std::string text;
  for (const auto& word : list) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

bool isText(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return VelunorCore::decodeUtf8Repairing(std::span(data, bytes.size())) == bytes;
}

// One field of the release as shown: blanks folded; nothing when it is
// absent, blank or not valid text.
std::optional<std::string> shown(const std::optional<std::string>& field) {
  if (!field || !isText(*field)) return std::nullopt;
  auto text = joined(words(*field));
  if (text.empty()) return std::nullopt;
  return text;
}

void eraseAll(std::string& word, std::string_view mark) {
  for (auto at = word.find(mark); at != std::string::npos; at = word.find(mark, at)) word.erase(at, mark.size());
}

}  // namespace

std::optional<std::string> ThisComputerDescription::chipFromModelName(std::string_view modelName) {
  if (modelName.find(replacement) != std::string_view::npos) return std::nullopt;
  static constexpr std::array<std::string_view, 6> marks{"(R)", "(r)", "(TM)", "(tm)", "\xc2\xae", "\xe2\x84\xa2"};
  std::vector<std::string> kept;
  for (auto word : words(modelName)) {
    if (word == "@") break;
    for (const auto mark : marks) eraseAll(word, mark);
    if (!word.empty()) kept.push_back(std::move(word));
  }
  if (!kept.empty() && (kept.back() == "CPU" || kept.back() == "Processor")) kept.pop_back();
  if (kept.empty()) return std::nullopt;
  return joined(kept);
}

std::optional<std::string> ThisComputerDescription::systemFromRelease(const VelunorPlatform::SystemRelease& release) {
  if (const auto name = shown(release.name)) {
    const auto version = shown(release.versionId);
    return version ? *name + ' ' + *version : *name;
  }
  return shown(release.prettyName);
}

namespace SystemThisComputer {

std::optional<std::string> processorModelName(VelunorPlatform::Host& host) {
  const auto bytes = host.processorModelName();
  if (!bytes || bytes->empty() || bytes->size() > modelNameLimit) return std::nullopt;
  // A zero byte ends the name, as it ends any text the kernel gives.
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  const auto end = std::find(data, data + bytes->size(), std::uint8_t{0});
  return VelunorCore::decodeUtf8Repairing(std::span(data, end));
}

ThisComputerDescription describe(VelunorPlatform::Host& host, std::string name) {
  ThisComputerDescription description{std::move(name), std::nullopt, std::nullopt};
  if (const auto model = processorModelName(host))
    description.chip = ThisComputerDescription::chipFromModelName(*model);
  description.system = ThisComputerDescription::systemFromRelease(host.systemRelease());
  return description;
}

}  // namespace SystemThisComputer

}  // namespace VelunorAgent

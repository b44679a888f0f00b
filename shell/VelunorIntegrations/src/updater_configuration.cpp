#include "VelunorIntegrations/updater_configuration.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include "VelunorPlatform/Updates/update_framework.hpp"

namespace VelunorIntegrations {

namespace {

using VelunorPlatform::PropertyListDictionary;
using VelunorShellSupport::UpdateChannel;

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The number of bytes the text decodes to, or nothing. Nothing is skipped:
// a line break or any other character outside the alphabet fails, and
// padding only ends the text.
std::optional<std::size_t> strictBase64Length(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  for (std::size_t i = 0; i + padding < text.size(); ++i) {
    if (base64Value(text[i]) < 0) return std::nullopt;
  }
  return text.size() / 4 * 3 - padding;
}

const std::string* textAt(const PropertyListDictionary& information, std::string_view key) {
  const auto* value = VelunorPlatform::entry(information, key);
  return value ? value->as<std::string>() : nullptr;
}

bool trueAt(const PropertyListDictionary& information, std::string_view key) {
  const auto* value = VelunorPlatform::entry(information, key);
  const auto* flag = value ? value->as<bool>() : nullptr;
  return flag && *flag;
}

}  // namespace

UpdaterConfiguration UpdaterConfiguration::of(const PropertyListDictionary& information) {
  namespace Key = VelunorPlatform::UpdateInformationKey;
  const auto* key = textAt(information, Key::publicKey);
  if (!key || strictBase64Length(*key) != 32) return {};
  const auto* feedText = textAt(information, Key::feedURL);
  if (!feedText) return {};
  auto feed = AbsoluteURL::parse(*feedText);
  if (!feed) return {};
  if (feed->scheme != "https" || !feed->host || feed->host->empty()) return {};
  if (!trueAt(information, Key::verifyBeforeExtraction)) return {};
  if (!trueAt(information, Key::requireSignedFeed)) return {};
  const auto found = channel(*feed);
  if (!found) return {};
  return {configured{std::move(*feed), *found}};
}

std::optional<UpdateChannel> UpdaterConfiguration::channel(const AbsoluteURL& feed) {
  if (feed.query || feed.fragment || feed.user || feed.password) return std::nullopt;
  for (const auto candidate : VelunorShellSupport::allUpdateChannels) {
    if (feed.path == "/" + std::string(rawValue(candidate)) + ".appcast.xml") return candidate;
  }
  return std::nullopt;
}

std::optional<UpdateChannel> BuildUpdateChannel::of(const PropertyListDictionary& information) {
  const auto configuration = UpdaterConfiguration::of(information);
  const auto* found = std::get_if<UpdaterConfiguration::configured>(&configuration.value);
  return found ? std::optional(found->channel) : std::nullopt;
}

}  // namespace VelunorIntegrations

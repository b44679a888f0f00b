#include "VelunorIntegrations/updater_configuration.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include "VelunorPlatform/Updates/updaters.hpp"
#include "strict_base64.hpp"

namespace VelunorIntegrations {

namespace {

using VelunorPlatform::PreferenceTable;
using VelunorShellSupport::UpdateChannel;

const std::string* textAt(const PreferenceTable& information, std::string_view key) {
  const auto* value = VelunorPlatform::entry(information, key);
  return value ? value->as<std::string>() : nullptr;
}

bool trueAt(const PreferenceTable& information, std::string_view key) {
  const auto* value = VelunorPlatform::entry(information, key);
  const auto* flag = value ? value->as<bool>() : nullptr;
  return flag && *flag;
}

}  // namespace

UpdaterConfiguration UpdaterConfiguration::of(const PreferenceTable& information) {
  namespace Key = VelunorPlatform::UpdateInformationKey;
  const auto* key = textAt(information, Key::publicKey);
  if (!key) return {};
  const auto signingKey = decodeStrictBase64(*key);
  if (!signingKey || signingKey->size() != 32) return {};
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

std::optional<UpdateChannel> BuildUpdateChannel::of(const PreferenceTable& information) {
  const auto configuration = UpdaterConfiguration::of(information);
  const auto* found = std::get_if<UpdaterConfiguration::configured>(&configuration.value);
  return found ? std::optional(found->channel) : std::nullopt;
}

}  // namespace VelunorIntegrations

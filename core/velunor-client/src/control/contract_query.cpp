#include "velunor/client/control/contract_query.hpp"

namespace velunor::client::control {

namespace {

constexpr std::string_view kWritingTonePresets = "writingTonePresets";

std::string_view platform_text(protocol::generated::Platform platform) noexcept {
  switch (platform.value()) {
    case protocol::generated::Platform::macos:
      return "macos";
    case protocol::generated::Platform::windows:
      return "windows";
    case protocol::generated::Platform::ios:
      return "ios";
  }
  return "macos";
}

}  // namespace

OwnedQuery owned(std::span<const protocol::proof::RequestTarget::QueryPair> pairs) {
  OwnedQuery query;
  query.reserve(pairs.size());
  for (const auto& [key, value] : pairs) query.emplace_back(key, std::string(value));
  return query;
}

std::vector<protocol::proof::RequestTarget::QueryPair> borrowed(const OwnedQuery& query) {
  std::vector<protocol::proof::RequestTarget::QueryPair> pairs;
  pairs.reserve(query.size());
  for (const auto& [key, value] : query) pairs.emplace_back(key, value);
  return pairs;
}

OwnedQuery selected_query(bool writing_tone_presets) {
  OwnedQuery query{{kContractKey, std::string(kPlatformContract)}};
  if (writing_tone_presets) query.emplace_back(kWritingTonePresets, "1");
  return query;
}

OwnedQuery metadata_query(std::pair<std::string_view, std::string_view> first,
                          const snapshots::PolicyClientMetadata& metadata, bool writing_tone_presets) {
  OwnedQuery query{
      {first.first, std::string(first.second)},
      {"agentVersion", metadata.agent_version().text()},
      {"platform", std::string(platform_text(metadata.platform()))},
      {"protocolVersion", std::to_string(metadata.protocol_version())},
  };
  if (writing_tone_presets) query.emplace_back(kWritingTonePresets, "1");
  return query;
}

bool accepts_possession(const protocol::json::JsonValue* keyboard_proof) {
  if (keyboard_proof == nullptr) return false;
  const auto* text = keyboard_proof->if_string();
  return text != nullptr && *text == u"possession";
}

}  // namespace velunor::client::control

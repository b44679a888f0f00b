#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velunor/client/snapshots/policy_client_metadata.hpp"
#include "velunor/protocol/json/value.hpp"
#include "velunor/protocol/proof/target.hpp"

// The queries with which calls select the contract the server answers under,
// and whether an endpoint asks for keyboard-key possession.
namespace velunor::client::control {

// Query pairs in order: the key a fixed text, the value owned.
using OwnedQuery = std::vector<std::pair<std::string_view, std::string>>;

// The two policy contracts a request can select with the key "contract".
inline constexpr std::string_view kContractKey = "contract";
inline constexpr std::string_view kPlatformContract = "api-policy-2";
inline constexpr std::string_view kLegacyPolicyContract = "api-policy-1";

// The same pairs in the same order, values copied.
OwnedQuery owned(std::span<const protocol::proof::RequestTarget::QueryPair> pairs);

// The pairs as a target builder reads them; they borrow from `query`.
std::vector<protocol::proof::RequestTarget::QueryPair> borrowed(const OwnedQuery& query);

// "contract" = "api-policy-2", then "writingTonePresets" = "1" when asked.
OwnedQuery selected_query(bool writing_tone_presets);

// The given pair first, then "agentVersion", "platform" ("macos", "windows"
// or "ios"), "protocolVersion" (decimal) and "writingTonePresets" = "1" when
// asked.
OwnedQuery metadata_query(std::pair<std::string_view, std::string_view> first,
                          const snapshots::PolicyClientMetadata& metadata, bool writing_tone_presets);

// Whether a descriptor's keyboard-proof member asks for possession: present
// and exactly the string "possession".
bool accepts_possession(const protocol::json::JsonValue* keyboard_proof);

}  // namespace velunor::client::control

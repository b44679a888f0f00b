#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace VelunorIntegrations {

// Standard Base64 with padding, read strictly: the length a multiple of
// four, only the alphabet's characters, "=" only in the last two places of
// the last group. Nothing (a line break, a space) is skipped.
std::optional<std::string> decodeStrictBase64(std::string_view text);

}  // namespace VelunorIntegrations

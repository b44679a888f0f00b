#pragma once

#include <string_view>

namespace velunor::client::config {

// Whether a bundle identifier may name files and keychain items: 1 to 255
// bytes, not starting with ".", only ASCII letters, digits, "." and "-". Every
// name the client builds from a bundle identifier checks it with this rule,
// so none can leave its directory or reach another application's items.
bool is_storable_bundle_identifier(std::string_view bundle_identifier) noexcept;

}  // namespace velunor::client::config

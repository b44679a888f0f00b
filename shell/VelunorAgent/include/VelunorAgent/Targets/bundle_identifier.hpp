#pragma once

#include <string>
#include <string_view>

namespace VelunorAgent::BundleIdentifier {

// The identifier with its ASCII letters lower-cased: bundle identifiers are
// ASCII, and the application tables compare them without regard to case.
std::string lowercased(std::string_view bundleId);
bool same(std::string_view a, std::string_view b) noexcept;

}  // namespace VelunorAgent::BundleIdentifier

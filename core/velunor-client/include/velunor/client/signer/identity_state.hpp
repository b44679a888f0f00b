#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace velunor::client::signer {

// Whether a user is signed in.
enum class IdentityState : std::uint8_t {
  signedIn,
  signedOut,
};

// The case name ("signedOut").
std::string_view name(IdentityState state) noexcept;
std::ostream& operator<<(std::ostream& out, IdentityState state);

}  // namespace velunor::client::signer

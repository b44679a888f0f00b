#pragma once

#include <string>
#include <string_view>

#include "velunor/protocol/secret.hpp"

namespace velunor::service::identity::random {

// A random version 4 UUID in lower case: every identifier the service gives.
std::string uuid();

// A random 256-bit token as unpadded base64url (43 characters).
protocol::Secret token();

// A random number of six decimal digits, leading zeros kept.
protocol::Secret six_digits();

// The SHA-256 digest of the bytes as unpadded base64url: how tokens and
// codes are kept.
std::string digest(std::string_view bytes);

}  // namespace velunor::service::identity::random

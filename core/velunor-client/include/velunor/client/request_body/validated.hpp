#pragma once

#include <concepts>
#include <expected>
#include <string>

#include "velunor/client/error/client_error.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::client::request_body {

// The canonical bytes of a request value, once they are known to decode back
// to an equal value through the value's own schema: a value built past its
// validating constructor, or one the canonical form cannot carry exactly,
// never leaves the client. These bytes are the body that is signed and sent.
// Any refusal is Local(invalidInput); the decode error is dropped.
template <protocol::runtime::NativeSchema T>
  requires std::equality_comparable<T>
std::expected<std::string, error::ClientError> validated(const T& value) {
  std::string bytes = protocol::runtime::schema::canonical_bytes(value);
  const auto decoded = protocol::runtime::schema::decode_canonical<T>(bytes);
  if (!decoded || !(*decoded == value)) {
    return std::unexpected(error::ClientError::local(error::LocalFailure::invalidInput));
  }
  return bytes;
}

}  // namespace velunor::client::request_body

#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "velunor/client/error/client_error.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::client::error {

// Readable results of calls that answer a body: its size and start only.
inline void PrintTo(const std::expected<std::string, ClientError>& result, std::ostream* out) {
  if (result) {
    *out << "body of " << result->size() << " bytes: " << result->substr(0, 40);
  } else {
    *out << result.error();
  }
}

}  // namespace velunor::client::error

namespace velunor::client::testing {

// A wire value from its canonical JSON; a test fails when it does not decode.
template <typename T>
T decoded(std::string_view json) {
  auto value = protocol::runtime::schema::decode_canonical<T>(json);
  EXPECT_TRUE(value) << json;
  return std::move(value).value();
}

// The Api error of a server error body.
inline error::ClientError api_error(std::string_view json) {
  return error::ClientError::api(decoded<protocol::generated::ApiError>(json));
}

}  // namespace velunor::client::testing

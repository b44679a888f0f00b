#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/library_samples.hpp"
#include "velunor/client/dictionary/dictionary_client.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/snippets/snippets_client.hpp"
#include "velunor/protocol/generated/api_error.hpp"
#include "velunor/protocol/generated/dictionary.hpp"
#include "velunor/protocol/generated/snippets.hpp"
#include "velunor/protocol/runtime/schema.hpp"

// Stored entries and snippets, listings and server refusals for the library
// panes' tests, made from the same JSON the scripted server answers with.
namespace velunor::features::testing::library_panes {

namespace samples = client::testing::library_samples;
namespace wire = protocol::generated;
using client::error::ClientError;

template <typename T>
T decoded(std::string_view json) {
  auto value = protocol::runtime::schema::decode_canonical<T>(json);
  EXPECT_TRUE(value) << json;
  return std::move(value).value();
}

inline wire::DictionaryEntry entry(int n, std::string_view phrase) {
  return decoded<wire::DictionaryEntry>(samples::entry(n, phrase));
}

inline wire::Snippet snippet(int n, std::string_view trigger, std::string_view expansion) {
  return decoded<wire::Snippet>(samples::snippet(n, trigger, expansion));
}

// The id text of entry or snippet n.
inline std::string id(int n) { return samples::id(n); }

inline client::dictionary::DictionaryListing listing(std::vector<wire::DictionaryEntry> entries, std::int64_t total) {
  return {std::move(entries), total};
}

inline client::snippets::SnippetListing snippet_listing(std::vector<wire::Snippet> snippets, std::int64_t total) {
  return {std::move(snippets), total};
}

inline ClientError api(std::string_view json) { return ClientError::api(decoded<wire::ApiError>(json)); }
inline ClientError conflict(std::string_view reason) { return api(samples::conflict(reason)); }
inline ClientError not_found(std::string_view resource) {
  return api(R"({"_tag":"NotFound","resource":")" + std::string(resource) + "\"}");
}
inline ClientError limit_exceeded(std::string_view resource, int max) {
  return api(R"({"_tag":"LimitExceeded","resource":")" + std::string(resource) + R"(","max":)" + std::to_string(max) +
             "}");
}
inline ClientError validation_failed(std::string_view field, std::string_view rule) {
  return api(samples::validation_failed(field, rule));
}
inline const ClientError kUnreachable = ClientError::transport(client::error::TransportFailure::unavailable);
inline const ClientError kSignedOut = ClientError::identity(client::error::IdentityFailure::signedOut);
inline const ClientError kCancelled = ClientError::cancelled();

}  // namespace velunor::features::testing::library_panes

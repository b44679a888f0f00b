#pragma once

// Values the content screens' tests decode from small JSON fixtures: client
// errors, usage summaries and bootstrap answers turned into policy
// snapshots.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "support/bootstrap_samples.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/snapshots/bootstrap_snapshot.hpp"
#include "velunor/client/snapshots/policy_snapshot.hpp"
#include "velunor/protocol/generated/api_error.hpp"
#include "velunor/protocol/generated/bootstrap.hpp"
#include "velunor/protocol/generated/usage.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::features::testing::content_samples {

template <class T>
T decoded(std::string_view text) {
  // A fixture that does not decode is a broken test: stop at once.
  auto parsed = protocol::json::scanner::parse(text);
  if (!parsed) {
    ADD_FAILURE() << "not JSON: " << text;
    std::abort();
  }
  auto value = T::decode(*parsed, {}, protocol::runtime::Context{});
  if (!value) {
    ADD_FAILURE() << text << ": " << value.error().display();
    std::abort();
  }
  return std::move(*value);
}

inline client::error::ClientError api(std::string_view json) {
  return client::error::ClientError::api(decoded<protocol::generated::ApiError>(json));
}

inline const client::error::ClientError kOffline =
    client::error::ClientError::transport(client::error::TransportFailure::unavailable);
inline const client::error::ClientError kCancelled = client::error::ClientError::cancelled();
inline const client::error::ClientError kUnauthenticated =
    api(R"({"_tag":"Unauthenticated","reason":"expiredCredentials"})");

// A display's members, e.g. R"("empty":false,"words":1200)".
inline std::string usage_json(std::optional<std::string_view> display) {
  std::string json = R"({"period":{"start":"2024-05-01T00:00:00Z","end":"2024-06-01T00:00:00Z"},"entries":[])";
  if (display) json += R"(,"display":{"periodKind":"calendarMonth",)" + std::string(*display) + "}";
  return json + "}";
}

inline protocol::generated::UsageSummaryResponse usage(std::optional<std::string_view> display) {
  return decoded<protocol::generated::UsageSummaryResponse>(usage_json(display));
}

// A platform bootstrap answer for `user` whose usage display has the given
// members (none: no display), with `members` appended.
inline client::snapshots::BootstrapSnapshot bootstrap(
    std::optional<std::string_view> display, std::string_view members = "",
    std::string_view user = client::testing::bootstrap_samples::kUserId) {
  namespace samples = client::testing::bootstrap_samples;
  std::string json = samples::platform(members);
  const std::string from = R"("usage":{"period":{"start":"2024-05-01T00:00:00Z","end":"2024-06-01T00:00:00Z"},)"
                           R"("entries":[],"display":{"periodKind":"calendarMonth","empty":true}})";
  json.replace(json.find(from), from.size(), R"("usage":)" + usage_json(display));
  json.replace(json.find(samples::kUserId), samples::kUserId.size(), user);
  auto answer = decoded<protocol::generated::PlatformBootstrapResponse>(json);
  auto snapshot = client::snapshots::BootstrapSnapshot::from_platform(std::move(answer));
  EXPECT_TRUE(snapshot);
  return std::move(*snapshot);
}

inline client::snapshots::PolicySnapshot policy(std::optional<std::string_view> display, std::string_view members = "",
                                                std::string_view user = client::testing::bootstrap_samples::kUserId) {
  return client::snapshots::PolicySnapshot::make(bootstrap(display, members, user));
}

}  // namespace velunor::features::testing::content_samples

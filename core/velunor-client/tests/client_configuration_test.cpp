#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "velunor/client/config/api_origin.hpp"
#include "velunor/client/config/client_configuration.hpp"
#include "velunor/client/config/device_key_address.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::client::config {
namespace {

using error::ClientError;
using error::LocalFailure;

const ClientError kConfiguration = ClientError::local(LocalFailure::configuration);

TEST(ApiOrigin, AcceptsTheCanonicalHttpsSpellingOnly) {
  const auto plain = ApiOrigin::https("https://203.0.113.7");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->http_origin(), "https://203.0.113.7");
  EXPECT_EQ(plain->websocket_origin(), "wss://203.0.113.7");
  const auto ported = ApiOrigin::https("https://api.example.test:8443");
  ASSERT_TRUE(ported);
  EXPECT_EQ(ported->websocket_origin(), "wss://api.example.test:8443");
  std::ostringstream debug;
  debug << *ported;
  EXPECT_EQ(debug.str(), "https://api.example.test:8443");
}

TEST(ApiOrigin, RefusesEveryOtherSpelling) {
  const std::string_view refused[] = {
      "https://api.example.test/",         // trailing slash
      "https://api.example.test/v1",       // a path
      "https://api.example.test:443",      // default port written out
      "http://api.example.test",           // plain http
      "wss://api.example.test",            // another scheme
      "https://api.example.test?x=1",      // query
      "https://api.example.test#top",      // fragment
      "https://api.example.test?",         // empty query
      "https://[2001:db8::1]",             // IPv6 literal
      "https://Api.example.test",          // upper case host
      "https://user@api.example.test",     // user name
      "https://user:pw@api.example.test",  // user and password
      "https://b\xC3\xBC"
      "cher.example",                    // rewritten to its ASCII form
      "https://api.example.test:08443",  // port the parser rewrites
      " https://api.example.test",       // stripped by the parser
      "api.example.test",                // not a URL
      "",
  };
  for (const auto text : refused) {
    EXPECT_EQ(ApiOrigin::https(text), std::unexpected(kConfiguration)) << text;
  }
}

TEST(ApiOrigin, LengthIsCheckedBeforeParsing) {
  const std::string prefix = "https://";
  // Labels of 63 bytes keep the host a valid name at any length.
  std::string host;
  while (host.size() < 2048) host += std::string(63, 'a') + ".";
  const auto of_length = [&](std::size_t n) { return prefix + host.substr(0, n - prefix.size() - 1) + "b"; };
  const auto at_limit = of_length(2048);
  ASSERT_EQ(at_limit.size(), 2048U);
  const auto accepted = ApiOrigin::https(at_limit);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->http_origin(), at_limit);
  EXPECT_EQ(ApiOrigin::https(of_length(2049)), std::unexpected(kConfiguration));
}

TEST(ApiOrigin, LoopbackIsPlainHttpOnTheIpv4LoopbackAddress) {
  const auto origin = ApiOrigin::loopback(8080);
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->http_origin(), "http://127.0.0.1:8080");
  EXPECT_EQ(origin->websocket_origin(), "ws://127.0.0.1:8080");
  EXPECT_EQ(ApiOrigin::loopback(0), std::unexpected(kConfiguration));
}

ClientConfiguration configuration() {
  return ClientConfiguration{
      .origin = *ApiOrigin::loopback(8080),
      .agent_version = *protocol::generated::AgentVersion::make(protocol::runtime::NativeText::from_text("1.2.3")),
  };
}

TEST(ClientConfiguration, EveryTimeLimitButTheUpgradeBudgetMustBeNonZero) {
  EXPECT_TRUE(ClientConfiguration::validated(configuration()));
  auto no_upgrade_retries = configuration();
  no_upgrade_retries.upgrade_retry_budget = Duration::zero();
  EXPECT_TRUE(ClientConfiguration::validated(no_upgrade_retries));
  auto zero_retry_durations = configuration();
  zero_retry_durations.retry.budget = Duration::zero();
  zero_retry_durations.retry.base_delay = Duration::zero();
  EXPECT_TRUE(ClientConfiguration::validated(zero_retry_durations));
  auto one_nanosecond = configuration();
  one_nanosecond.send_deadline = Duration::from_nanos(1);
  EXPECT_TRUE(ClientConfiguration::validated(one_nanosecond));

  Duration ClientConfiguration::*const required[] = {
      &ClientConfiguration::request_deadline,   &ClientConfiguration::keyboard_signing_deadline,
      &ClientConfiguration::handshake_deadline, &ClientConfiguration::heartbeat_interval,
      &ClientConfiguration::cancel_deadline,    &ClientConfiguration::linger_deadline,
      &ClientConfiguration::send_deadline,
  };
  for (const auto field : required) {
    auto refused = configuration();
    refused.*field = Duration::zero();
    EXPECT_EQ(ClientConfiguration::validated(std::move(refused)).error(), kConfiguration);
  }
  auto no_attempts = configuration();
  no_attempts.retry.max_attempts = 0;
  EXPECT_EQ(ClientConfiguration::validated(std::move(no_attempts)).error(), kConfiguration);
}

TEST(DeviceKeyAddress, NamesTheItemByBundleAndOrigin) {
  const auto address = DeviceKeyAddress::make("com.example.app-2", "https://a.b.test");
  ASSERT_TRUE(address);
  EXPECT_EQ(address->service, "com.example.app-2.device-key.v1");
  EXPECT_EQ(address->account, "16:https://a.b.test");
  EXPECT_TRUE(DeviceKeyAddress::make(std::string(255, 'a'), ""));
  EXPECT_EQ(DeviceKeyAddress::make("a", "")->account, "0:");
  const std::string refused[] = {
      "", ".com.example", "com.example app", "com.example_app", "com.ex\xC3\xA4mple", std::string(256, 'a')};
  for (const auto& bundle : refused) {
    EXPECT_EQ(DeviceKeyAddress::make(bundle, "https://a.b.test"), std::nullopt) << bundle;
  }
}

}  // namespace
}  // namespace velunor::client::config

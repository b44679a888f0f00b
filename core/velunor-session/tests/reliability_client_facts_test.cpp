#include "velunor/session/reliability/client_facts.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace velunor::session::reliability {
namespace {

using Channel = protocol::generated::ReliabilityChannel;

TEST(ReliabilityClientFacts, VersionCoreAndBuildOrNoFacts) {
  struct Case {
    std::optional<std::string_view> version;
    std::optional<std::string_view> build;
    std::optional<std::string_view> core;  // none: no facts
    std::int64_t expected_build = 0;
  };
  const std::vector<Case> cases = {
      {"1.4.2-beta.3+77", "+12", "1.4.2", 12},
      {"2.0.1+build.5", "7", "2.0.1", 7},
      {"3.1.0", "99999999999", "3.1.0", 2147483647},
      {"1.4.2", "0", std::nullopt},
      {"1.4.2", "-5", std::nullopt},
      {"1.4.2", "+", std::nullopt},
      {"1.4.2", "12a", std::nullopt},
      {"1.4.2", "", std::nullopt},
      {"1.4.2", std::nullopt, std::nullopt},
      {"1.4.2", "99999999999999999999", std::nullopt},
      {std::nullopt, "12", std::nullopt},
      {"1.4", "12", std::nullopt},
      {"01.4.2", "12", std::nullopt},
      {"-1.4.2", "12", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto facts = ReliabilityClientFacts::of(c.version, c.build, "production", 15);
    SCOPED_TRACE(std::string(c.version.value_or("(none)")) + " / " + std::string(c.build.value_or("(none)")));
    ASSERT_EQ(facts.has_value(), c.core.has_value());
    if (!facts) continue;
    EXPECT_EQ(facts->client_version.text(), *c.core);
    EXPECT_EQ(facts->client_build, c.expected_build);
  }
}

TEST(ReliabilityClientFacts, OsMajorIsClampedAndOnlyExactChannelNamesCount) {
  EXPECT_EQ(ReliabilityClientFacts::of("1.0.0", "1", std::nullopt, 9)->os_major, 14);
  EXPECT_EQ(ReliabilityClientFacts::of("1.0.0", "1", std::nullopt, 120)->os_major, 99);
  EXPECT_EQ(ReliabilityClientFacts::of("1.0.0", "1", std::nullopt, 15)->os_major, 15);

  const std::vector<std::pair<std::optional<std::string_view>, Channel>> channels = {
      {"production", Channel::production}, {"internal", Channel::internal}, {"Production", Channel::unknown},
      {"beta", Channel::unknown},          {"", Channel::unknown},          {std::nullopt, Channel::unknown},
  };
  for (const auto& [name, channel] : channels) {
    EXPECT_EQ(ReliabilityClientFacts::of("1.0.0", "1", name, 15)->channel, channel) << name.value_or("(none)");
  }
}

}  // namespace
}  // namespace velunor::session::reliability

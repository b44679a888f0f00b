#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_test_support.hpp"
#include "support/bootstrap_samples.hpp"
#include "velunor/client/snapshots/bootstrap_snapshot.hpp"
#include "velunor/client/snapshots/policy_client_metadata.hpp"
#include "velunor/client/snapshots/policy_snapshot.hpp"

namespace velunor::client::snapshots {
namespace {

namespace generated = protocol::generated;
namespace samples = testing::bootstrap_samples;
using error::ClientError;

BootstrapSnapshot legacy(std::string_view members = "") {
  auto made = BootstrapSnapshot::from_legacy(testing::decoded<generated::BootstrapResponse>(samples::legacy(members)));
  EXPECT_TRUE(made) << made.error();
  return std::move(*made);
}

BootstrapSnapshot platform(std::string_view members = "") {
  auto made = BootstrapSnapshot::from_platform(
      testing::decoded<generated::PlatformBootstrapResponse>(samples::platform(members)));
  EXPECT_TRUE(made) << made.error();
  return std::move(*made);
}

generated::DeviceId device_id(std::string_view text) {
  return *generated::DeviceId::make(protocol::runtime::NativeText::from_text(text));
}

generated::AgentVersion agent(std::string_view text) {
  return *generated::AgentVersion::make(protocol::runtime::NativeText::from_text(text));
}

// Which of the six account parts a policy snapshot took over.
std::vector<bool> parts(const PolicySnapshot& snapshot) {
  return {snapshot.usage_display().has_value(),    snapshot.capabilities().has_value(),
          snapshot.deletion_preview().has_value(), snapshot.account_overview().has_value(),
          snapshot.compatibility().has_value(),    snapshot.readiness().has_value()};
}
const std::vector<bool> kAllParts(6, true);
const std::vector<bool> kNoParts(6, false);

TEST(PolicyClientMetadata, BoundsOfTheAgentVersionAndTheProtocol) {
  const std::string longest = "1.2.3-" + std::string(58, 'a');
  ASSERT_EQ(longest.size(), 64U);
  const auto accepted = PolicyClientMetadata::make(agent(longest), generated::Platform::ios, 1);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->agent_version().text(), longest);
  EXPECT_EQ(accepted->platform(), generated::Platform::ios);
  EXPECT_TRUE(PolicyClientMetadata::make(agent("1.0.0"), generated::Platform::macos, 255));
  for (const std::uint64_t refused : {std::uint64_t{0}, std::uint64_t{256}}) {
    EXPECT_EQ(PolicyClientMetadata::make(agent("1.0.0"), generated::Platform::macos, refused),
              std::unexpected(ClientError::local(error::LocalFailure::invalidInput)))
        << refused;
  }
}

TEST(BootstrapSnapshot, LegacyAnswersInThePlatformForm) {
  const auto snapshot = legacy();
  ASSERT_NE(snapshot.legacy_answer(), nullptr);
  EXPECT_EQ(snapshot.platform_answer(), nullptr);
  ASSERT_EQ(snapshot.devices().size(), 2U);
  EXPECT_EQ(snapshot.devices()[0].device_id().text(), samples::kFirstDevice);
  EXPECT_EQ(snapshot.devices()[1].device_id().text(), samples::kSecondDevice);
  for (const auto& device : snapshot.devices()) EXPECT_EQ(device.platform(), generated::Platform::macos);
  EXPECT_EQ(snapshot.preferences().revision().value(), 7);
  EXPECT_FALSE(snapshot.account_overview());
  EXPECT_FALSE(snapshot.reading_device());
  EXPECT_FALSE(snapshot.management_read_only());

  const auto bare = BootstrapSnapshot::from_legacy(testing::decoded<generated::BootstrapResponse>(samples::body("[]")));
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->devices().empty());

  const auto overview = legacy(samples::overview_with_preview());
  ASSERT_TRUE(overview.account_overview());
  EXPECT_EQ(overview.account_overview()->devices().at(0).device().platform(), generated::Platform::macos);
}

TEST(BootstrapSnapshot, PlatformAnswersAreCopied) {
  const auto snapshot = platform(samples::overview_with_preview("ios"));
  ASSERT_NE(snapshot.platform_answer(), nullptr);
  ASSERT_EQ(snapshot.devices().size(), 1U);
  EXPECT_EQ(snapshot.devices()[0].platform(), generated::Platform::windows);
  EXPECT_EQ(snapshot.account_overview(), snapshot.platform_answer()->account_overview());
  EXPECT_EQ(snapshot.preferences().revision().value(), 7);
}

TEST(BootstrapSnapshot, MarksAreCopiesThatKeepEachOther) {
  const auto original = legacy();
  const auto read_by_first = original.with_verified_reading_device(device_id(samples::kFirstDevice));
  EXPECT_FALSE(original.reading_device()) << "the original is untouched";
  const auto read_by_second = read_by_first.with_verified_reading_device(device_id(samples::kSecondDevice));
  EXPECT_EQ(read_by_second.reading_device(), device_id(samples::kSecondDevice));

  const auto read_only = read_by_second.as_management_read_only();
  EXPECT_TRUE(read_only.management_read_only());
  EXPECT_EQ(read_only.reading_device(), device_id(samples::kSecondDevice));
  EXPECT_FALSE(read_by_second.management_read_only());

  // A copy is whole and independent; a move leaves the answer where it was.
  BootstrapSnapshot copy = read_only;
  EXPECT_EQ(copy, read_only);
  EXPECT_NE(&copy.answer(), &read_only.answer());
  const auto* answer = &copy.answer();
  const BootstrapSnapshot moved = std::move(copy);
  EXPECT_EQ(&moved.answer(), answer);
}

TEST(PolicySnapshot, ALegacyAnswerNamingItsContractIsValidated) {
  const std::string everything = std::string(samples::kLegacyContract) + samples::compatibility("supported") +
                                 samples::readiness("ready", "slow") + std::string(samples::kCapabilities) +
                                 samples::overview_with_preview();
  const auto snapshot = PolicySnapshot::make(legacy(everything));
  EXPECT_TRUE(snapshot.contract_validated());
  EXPECT_EQ(snapshot.standing(),
            (ServiceStanding{ServiceStanding::Ready{generated::ServiceCondition::slow, agent("1.2.0")}}));
  EXPECT_EQ(parts(snapshot), kAllParts);
  EXPECT_EQ(snapshot.account_overview(), snapshot.bootstrap().account_overview());
  EXPECT_EQ(snapshot.capabilities(), snapshot.bootstrap().legacy_answer()->account_capabilities());

  // Marked read-only: the same standing, but nothing of the account.
  const auto read_only = PolicySnapshot::make(legacy(everything).as_management_read_only());
  EXPECT_FALSE(read_only.contract_validated());
  EXPECT_EQ(read_only.standing(), snapshot.standing());
  EXPECT_EQ(parts(read_only), kNoParts);

  // Without the contract's name: not eligible at all.
  const auto unnamed = PolicySnapshot::make(
      legacy(samples::compatibility("supported") + samples::readiness("ready") + std::string(samples::kCapabilities)));
  EXPECT_FALSE(unnamed.contract_validated());
  EXPECT_EQ(unnamed.standing(), ServiceStanding{});
  EXPECT_EQ(parts(unnamed), kNoParts);
}

TEST(PolicySnapshot, StandingsOfPlatformAnswers) {
  const auto blocked = PolicySnapshot::make(
      platform(samples::compatibility("updateRequired", "agentVersionTooOld") + samples::readiness("blocked")));
  EXPECT_TRUE(blocked.contract_validated());
  EXPECT_EQ(blocked.standing(), (ServiceStanding{ServiceStanding::UpdateRequired{
                                    generated::ServiceCondition::available,
                                    generated::CompatibilityReason::agentVersionTooOld, agent("1.2.0")}}));

  const auto read_only = PolicySnapshot::make(
      platform(samples::compatibility("supported") + samples::readiness("ready") + std::string(samples::kCapabilities))
          .as_management_read_only());
  EXPECT_FALSE(read_only.contract_validated());
  EXPECT_EQ(read_only.standing(), ServiceStanding{});
  EXPECT_EQ(parts(read_only), kNoParts);

  // Validated, but with no readiness there is nothing to judge by.
  const auto no_readiness = PolicySnapshot::make(platform(samples::compatibility("supported")));
  EXPECT_TRUE(no_readiness.contract_validated());
  EXPECT_EQ(no_readiness.standing(), ServiceStanding{});
  EXPECT_TRUE(no_readiness.compatibility());
  EXPECT_FALSE(no_readiness.readiness());
  EXPECT_TRUE(no_readiness.usage_display()) << "the sample's usage has a display";
}

}  // namespace
}  // namespace velunor::client::snapshots

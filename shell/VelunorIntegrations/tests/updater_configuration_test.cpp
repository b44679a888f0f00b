// Which bundles turn updates on, and the channel a feed address names.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "VelunorIntegrations/updater_configuration.hpp"
#include "update_bundle.hpp"

namespace VelunorIntegrations::updater_configuration_test {

using VelunorIntegrations::testing::configuredBundle;
using VelunorPlatform::PreferenceTable;
using VelunorPlatform::PreferenceValue;
using VelunorShellSupport::UpdateChannel;
namespace Key = VelunorPlatform::UpdateInformationKey;

bool isConfigured(const PreferenceTable& information) {
  return std::holds_alternative<UpdaterConfiguration::configured>(UpdaterConfiguration::of(information).value);
}

PreferenceTable with(std::string_view key, std::optional<PreferenceValue> value, std::string feed = {}) {
  auto information = feed.empty() ? configuredBundle() : configuredBundle(std::move(feed));
  if (value) {
    information.insert_or_assign(std::string(key), *value);
  } else {
    information.erase(std::string(key));
  }
  return information;
}

TEST(UpdaterConfiguration, EveryKeyMustHoldItsSafeValue) {
  const struct {
    const char* name;
    PreferenceTable information;
  } cases[] = {
      {"key of 31 bytes", with(Key::publicKey, PreferenceValue::text("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHw=="))},
      {"key of 33 bytes", with(Key::publicKey, PreferenceValue::text("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyAh"))},
      {"key with a line break",
       with(Key::publicKey, PreferenceValue::text("AQIDBAUGBwgJCgsMDQ4P\nEBESExQVFhcYGRobHB0eHyA="))},
      {"key with a space",
       with(Key::publicKey, PreferenceValue::text("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA= "))},
      {"key without padding",
       with(Key::publicKey, PreferenceValue::text("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA"))},
      {"key padded inside",
       with(Key::publicKey, PreferenceValue::text("AQIDBAUGBwgJCgsMDQ4PEBESE=QVFhcYGRobHB0eHyA="))},
      {"key as data", with(Key::publicKey, PreferenceValue::data(std::vector<std::uint8_t>(32, 1)))},
      {"key absent", with(Key::publicKey, std::nullopt)},
      {"feed over http",
       with(Key::feedURL, PreferenceValue::text("http://updates.velunor.example/production.appcast.xml"))},
      {"feed scheme in capitals",
       with(Key::feedURL, PreferenceValue::text("HTTPS://updates.velunor.example/production.appcast.xml"))},
      {"feed without a host", with(Key::feedURL, PreferenceValue::text("https:///production.appcast.xml"))},
      {"feed without an authority", with(Key::feedURL, PreferenceValue::text("https:/production.appcast.xml"))},
      {"feed with a query",
       with(Key::feedURL, PreferenceValue::text("https://updates.velunor.example/production.appcast.xml?beta=1"))},
      {"feed that is no URL",
       with(Key::feedURL, PreferenceValue::text("https://updates velunor/production.appcast.xml"))},
      {"feed absent", with(Key::feedURL, std::nullopt)},
      {"feed as a Boolean", with(Key::feedURL, PreferenceValue::boolean(true))},
      {"feed naming no channel",
       with(Key::feedURL, PreferenceValue::text("https://updates.velunor.example/beta.appcast.xml"))},
      {"verification absent", with(Key::verifyBeforeExtraction, std::nullopt)},
      {"verification false", with(Key::verifyBeforeExtraction, PreferenceValue::boolean(false))},
      {"verification as text", with(Key::verifyBeforeExtraction, PreferenceValue::text("YES"))},
      {"verification as a number", with(Key::verifyBeforeExtraction, PreferenceValue::integer(1))},
      {"signed feed absent", with(Key::requireSignedFeed, std::nullopt)},
      {"signed feed false", with(Key::requireSignedFeed, PreferenceValue::boolean(false))},
      {"signed feed as text", with(Key::requireSignedFeed, PreferenceValue::text("true"))},
  };
  ASSERT_TRUE(isConfigured(configuredBundle()));
  for (const auto& row : cases) EXPECT_FALSE(isConfigured(row.information)) << row.name;
  EXPECT_FALSE(isConfigured({}));
}

TEST(UpdaterConfiguration, TheFeedPathAloneNamesTheChannel) {
  const struct {
    const char* feed;
    std::optional<UpdateChannel> channel;
  } cases[] = {
      {"https://updates.velunor.example/internal.appcast.xml", UpdateChannel::internal},
      {"https://updates.velunor.example/production.appcast.xml", UpdateChannel::production},
      {"https://updates.velunor.example:8443/internal.appcast.xml", UpdateChannel::internal},
      {"https://updates.velunor.example/production.appcast.xml/", std::nullopt},
      {"https://updates.velunor.example/feeds/production.appcast.xml", std::nullopt},
      {"https://updates.velunor.example/production.xml", std::nullopt},
      {"https://updates.velunor.example/Production.appcast.xml", std::nullopt},
      {"https://updates.velunor.example/production.appcast.XML", std::nullopt},
      {"https://updates.velunor.example/", std::nullopt},
      {"https://updates.velunor.example", std::nullopt},
      {"https://updates.velunor.example/production.appcast.xml#top", std::nullopt},
      {"https://updates.velunor.example/production.appcast.xml?", std::nullopt},
      {"https://ops@updates.velunor.example/production.appcast.xml", std::nullopt},
      {"https://ops:secret@updates.velunor.example/production.appcast.xml", std::nullopt},
      {"https://:secret@updates.velunor.example/production.appcast.xml", std::nullopt},
  };
  for (const auto& row : cases) {
    const auto feed = AbsoluteURL::parse(row.feed);
    ASSERT_TRUE(feed) << row.feed;
    EXPECT_EQ(UpdaterConfiguration::channel(*feed), row.channel) << row.feed;
    EXPECT_EQ(BuildUpdateChannel::of(configuredBundle(row.feed)), row.channel) << row.feed;
  }
}

TEST(UpdaterConfiguration, ConfiguredKeepsTheFeedAsWrittenAndItsChannel) {
  const auto feed = "https://updates.velunor.example:8443/internal.appcast.xml";
  const auto configuration = UpdaterConfiguration::of(configuredBundle(feed));
  const auto* configured = std::get_if<UpdaterConfiguration::configured>(&configuration.value);
  ASSERT_TRUE(configured);
  EXPECT_EQ(configured->feed.text, feed);
  EXPECT_EQ(configured->feed.port, "8443");
  EXPECT_EQ(configured->channel, UpdateChannel::internal);
  EXPECT_EQ(BuildUpdateChannel::of({}), std::nullopt);
}

TEST(UpdaterConfiguration, EqualityComparesFeedAndChannel) {
  const auto feed = *AbsoluteURL::parse("https://updates.velunor.example/internal.appcast.xml");
  const UpdaterConfiguration internal{UpdaterConfiguration::configured{feed, UpdateChannel::internal}};
  const UpdaterConfiguration production{UpdaterConfiguration::configured{feed, UpdateChannel::production}};
  EXPECT_NE(internal, production);
  EXPECT_EQ(internal, UpdaterConfiguration::of(configuredBundle(feed.text)));
  EXPECT_EQ(UpdaterConfiguration{}, UpdaterConfiguration::of({}));
  EXPECT_NE(internal, UpdaterConfiguration{});
}

TEST(AbsoluteURL, SplitsTheGenericSyntaxAsWritten) {
  const auto url = AbsoluteURL::parse("HTTPS://me:pw@Host.example:80/a/%7Eb?q=1#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "HTTPS");
  EXPECT_EQ(url->user, "me");
  EXPECT_EQ(url->password, "pw");
  EXPECT_EQ(url->host, "Host.example");
  EXPECT_EQ(url->port, "80");
  EXPECT_EQ(url->path, "/a/%7Eb");
  EXPECT_EQ(url->query, "q=1");
  EXPECT_EQ(url->fragment, "frag");

  const auto literal = AbsoluteURL::parse("https://[::1]:8443/production.appcast.xml");
  ASSERT_TRUE(literal);
  EXPECT_EQ(literal->host, "[::1]");
  EXPECT_EQ(literal->port, "8443");

  const auto noAuthority = AbsoluteURL::parse("mailto:ops@velunor.example");
  ASSERT_TRUE(noAuthority);
  EXPECT_EQ(noAuthority->host, std::nullopt);
  EXPECT_EQ(noAuthority->path, "ops@velunor.example");

  for (const char* broken :
       {"", "production.appcast.xml", "/production.appcast.xml", ":x", "1https://h/", "https://h:80a/", "https://h/%7",
        "https://h/%zz", "https://h/a b", "https://h/\xC3\xA9", "https://[::1/", "https://h]/", "ht tps://h/"}) {
    EXPECT_FALSE(AbsoluteURL::parse(broken)) << broken;
  }
}

}  // namespace VelunorIntegrations::updater_configuration_test

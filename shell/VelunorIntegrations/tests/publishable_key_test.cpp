// The publishable key's checks, each on a key built from a host.

#include "VelunorIntegrations/publishable_key.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace VelunorIntegrations::publishable_key_test {

std::string base64(std::string_view bytes, bool urlSafe = false, bool padded = true) {
  const std::string_view alphabet = urlSafe ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                                            : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 2]);
    const std::size_t kept = std::min<std::size_t>(bytes.size() - i, 3) + 1;
    for (std::size_t k = 0; k < 4; ++k) {
      if (k < kept) {
        out.push_back(alphabet[(group >> (18 - 6 * k)) & 0x3F]);
      } else if (padded) {
        out.push_back('=');
      }
    }
  }
  return out;
}

std::string keyFor(std::string_view decoded, std::string_view prefix = "pk_test_") {
  return std::string(prefix) + base64(decoded);
}

TEST(PublishableKey, RefusesEveryMalformedKey) {
  const struct {
    const char* name;
    std::string key;
  } cases[] = {
      {"513 bytes", keyFor("clerk.velunor.test$") + std::string(513 - keyFor("clerk.velunor.test$").size(), 'A')},
      {"other prefix", keyFor("clerk.velunor.test$", "sk_test_")},
      {"upper-case prefix", keyFor("clerk.velunor.test$", "PK_TEST_")},
      {"empty payload", "pk_live_"},
      {"foreign character", "pk_test_" + base64("clerk.velunor.test$") + "!"},
      {"not base64", "pk_test_A"},
      {"padding inside", "pk_test_YQ==YQ=="},
      {"no trailing dollar", keyFor("clerk.velunor.test")},
      {"not UTF-8", keyFor("clerk.\xFFvelunor.test$")},
      {"upper-case host", keyFor("Clerk.velunor.test$")},
      {"three characters", keyFor("a.b$")},
      {"no dot", keyFor("clerkvelunor$")},
      {"leading dot", keyFor(".clerk.velunor.test$")},
      {"trailing dot", keyFor("clerk.velunor.test.$")},
      {"leading hyphen", keyFor("-clerk.velunor.test$")},
      {"two dots", keyFor("clerk..velunor.test$")},
      {"two dollars", keyFor("clerk.velunor.test$$")},
      {"254 characters", keyFor(std::string(250, 'a') + ".com$")},
  };
  for (const auto& row : cases) EXPECT_EQ(PublishableKey::from(row.key), std::nullopt) << row.name;
}

TEST(PublishableKey, AcceptsBothPrefixesAndTheUrlSafeUnpaddedForm) {
  const auto urlSafe = "pk_test_" + base64("clerk.velunor.tests.io$", true, false);
  ASSERT_EQ(urlSafe.find('='), std::string::npos);
  const struct {
    const char* name;
    std::string key;
    std::string host;
  } accepted[] = {
      {"development", keyFor("clerk.velunor.test$"), "clerk.velunor.test"},
      {"production", keyFor("clerk.velunor.test$", "pk_live_"), "clerk.velunor.test"},
      {"url-safe, unpadded", urlSafe, "clerk.velunor.tests.io"},
      {"trailing hyphen", keyFor("clerk.velunor-$"), "clerk.velunor-"},
      {"four characters", keyFor("a.bc$"), "a.bc"},
  };
  for (const auto& row : accepted) {
    const auto key = PublishableKey::from(row.key);
    ASSERT_TRUE(key.has_value()) << row.name;
    EXPECT_EQ(key->frontendHost(), row.host) << row.name;
    EXPECT_EQ(key->text(), row.key) << row.name;
  }
}

TEST(PublishableKey, PrintsRedacted) {
  const auto key = PublishableKey::from(keyFor("clerk.velunor.test$"));
  ASSERT_TRUE(key.has_value());
  std::ostringstream out;
  out << *key;
  EXPECT_EQ(out.str(), "PublishableKey [REDACTED]");
  EXPECT_EQ(key->description(), "PublishableKey [REDACTED]");
}

}  // namespace VelunorIntegrations::publishable_key_test

// The simulated keyring: secrets found by their address, the flags kept
// apart, references that pin a change, and failures injected once.

#include <gtest/gtest.h>

#include "VelunorPlatform/Simulated/memory_secret_store.hpp"
#include "support/p256_check.hpp"

namespace VelunorPlatform::Simulated::memory_secret_store_test {

using VelunorPlatform::testing::bytesOf;
using VelunorShellSupport::MayAsk;
using VelunorShellSupport::SecretAddress;
using VelunorShellSupport::SecretQuery;
using Kind = VelunorShellSupport::SecretStoreError::Kind;

SecretAddress address(std::string account) { return {"service", std::move(account), false, false}; }
SecretQuery all(SecretAddress at) { return {std::move(at), std::nullopt}; }

template <typename Result>
std::optional<Kind> errorOf(const Result& result) {
  return result ? std::nullopt : std::optional(result.error().kind);
}

TEST(MemorySecretStore, SecretsAnswerTheErrorsOfTheirAddress) {
  MemorySecretStore secrets;
  const auto one = bytesOf("one");
  EXPECT_EQ(errorOf(secrets.find(all(address("a")), 1, true, MayAsk::no)), Kind::notFound);
  EXPECT_EQ(errorOf(secrets.replace(all(address("a")), one, std::nullopt, MayAsk::no)), Kind::notFound);
  EXPECT_EQ(errorOf(secrets.erase(all(address("a")), MayAsk::no)), Kind::notFound);
  EXPECT_EQ(errorOf(secrets.store(address("a"), "label", one, MayAsk::no)), std::nullopt);
  EXPECT_EQ(errorOf(secrets.store(address("a"), "label", bytesOf("two"), MayAsk::no)), Kind::duplicate);
  // Either flag makes another address.
  EXPECT_EQ(errorOf(secrets.store({"service", "a", false, true}, "", bytesOf("protected"), MayAsk::no)), std::nullopt);
  EXPECT_EQ(errorOf(secrets.store({"service", "a", true, false}, "", bytesOf("shared"), MayAsk::no)), std::nullopt);
  EXPECT_EQ(errorOf(secrets.store(address("b"), "", bytesOf("b"), MayAsk::no)), std::nullopt);

  // At most as many as asked, with their bytes only when read; an absent
  // account matches any, the flags exactly.
  const auto found = secrets.find(all(address("a")), 2, true, MayAsk::no).value();
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].secret->copy(), one);
  const auto reference = found[0].reference;
  EXPECT_FALSE(secrets.find(all(address("a")), 2, false, MayAsk::no).value()[0].secret);
  EXPECT_EQ(secrets.find(all({"service", std::nullopt, false, false}), 5, false, MayAsk::no)->size(), 2U);
  EXPECT_EQ(secrets.find(all({"service", std::nullopt, false, false}), 1, false, MayAsk::no)->size(), 1U);

  // A change pinned to a reference changes only that secret.
  secrets.plant(address("a"), bytesOf("planted"));
  ASSERT_TRUE(secrets.replace({address("a"), std::vector{reference}}, bytesOf("new"), "renamed", MayAsk::no));
  const auto both = secrets.find(all(address("a")), 2, true, MayAsk::no).value();
  ASSERT_EQ(both.size(), 2U);
  EXPECT_EQ(both[0].secret->copy(), bytesOf("new"));
  EXPECT_EQ(both[1].secret->copy(), bytesOf("planted"));
  EXPECT_EQ(secrets.secrets()[0].label, "renamed");

  // An erase removes every match, and nothing of another address.
  ASSERT_TRUE(secrets.erase(all(address("a")), MayAsk::no));
  EXPECT_EQ(secrets.secrets().size(), 3U);
}

TEST(MemorySecretStore, InjectionsAnswerOnceAndRecordTheCalls) {
  MemorySecretStore secrets;
  ASSERT_TRUE(secrets.store(address("b"), "", bytesOf("b"), MayAsk::yes));
  secrets.failNext("erase", {Kind::locked, "locked"});
  EXPECT_EQ(errorOf(secrets.erase(all(address("b")), MayAsk::no)), Kind::locked);
  EXPECT_EQ(secrets.secrets().size(), 1U);
  secrets.answerNextFind({{"odd", std::nullopt}});
  const auto odd = secrets.find(all(address("b")), 1, true, MayAsk::no).value();
  ASSERT_EQ(odd.size(), 1U);
  EXPECT_EQ(odd[0].reference, "odd");
  EXPECT_TRUE(secrets.find(all(address("b")), 1, true, MayAsk::no).value()[0].secret);

  secrets.setReachable(false);
  EXPECT_FALSE(secrets.reachable());
  EXPECT_EQ(errorOf(secrets.find(all(address("b")), 1, true, MayAsk::no)), Kind::unavailable);

  const auto calls = secrets.calls();
  ASSERT_EQ(calls.size(), 5U);
  EXPECT_EQ(calls[0].kind, "store");
  EXPECT_EQ(calls[0].query, all(address("b")));
  EXPECT_EQ(calls[0].ask, MayAsk::yes);
  EXPECT_EQ(calls[1].kind, "erase");
  EXPECT_EQ(calls[4].kind, "find");
}

}  // namespace VelunorPlatform::Simulated::memory_secret_store_test

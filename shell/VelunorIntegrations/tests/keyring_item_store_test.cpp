// The device key's item in the simulated keyring: the calls it makes, each
// error of the keyring and answers of the wrong shape.

#include <gtest/gtest.h>

#include "VelunorIntegrations/keyring_item_store.hpp"
#include "VelunorPlatform/Simulated/memory_secret_store.hpp"

namespace VelunorIntegrations::keyring_item_store_test {

using Bytes = std::vector<std::uint8_t>;
using VelunorPlatform::Simulated::MemorySecretStore;
using VelunorShellSupport::DeviceKeyItemFailure;
using VelunorShellSupport::FoundSecret;
using VelunorShellSupport::MayAsk;
using VelunorShellSupport::SecretAddress;
using VelunorShellSupport::SecretBytes;
using VelunorShellSupport::SecretQuery;
using Kind = VelunorShellSupport::SecretStoreError::Kind;

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

struct KeyringItem : ::testing::Test {
  MemorySecretStore secrets;
  KeyringItemStore store{secrets, "com.velunor.app.device-key.v1", "24:https://api.velunor.test"};

  std::optional<Bytes> loaded(std::int64_t maximum = 1024) {
    auto item = store.load(maximum);
    EXPECT_TRUE(item) << static_cast<int>(item.error());
    if (!item || !*item) return std::nullopt;
    return (*item)->copy();
  }
  SecretAddress address() const { return {store.service(), store.account(), false, false}; }
  void plant(std::string_view data) { secrets.plant(address(), bytesOf(data)); }
};

TEST_F(KeyringItem, TheItemsLifeWithTheCallsItMakes) {
  EXPECT_EQ(loaded(), std::nullopt);
  EXPECT_EQ(store.replace(bytesOf("x")).error(), DeviceKeyItemFailure::missing);
  EXPECT_TRUE(store.delete_());
  ASSERT_TRUE(store.add(bytesOf("record")));
  EXPECT_EQ(store.add(bytesOf("other")).error(), DeviceKeyItemFailure::duplicate);
  EXPECT_EQ(loaded(), bytesOf("record"));
  ASSERT_TRUE(store.replace(bytesOf("changed")));
  EXPECT_EQ(loaded(), bytesOf("changed"));
  ASSERT_TRUE(store.delete_());
  EXPECT_EQ(loaded(), std::nullopt);

  const auto calls = secrets.calls();
  ASSERT_EQ(calls.size(), 11U);
  // Every call names the address, on this computer only, and none asks the
  // person.
  const SecretQuery whole{address(), std::nullopt};
  const std::string kinds[] = {"find", "find",    "erase", "store", "store", "find",
                               "find", "replace", "find",  "erase", "find"};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].kind, kinds[i]) << i;
    EXPECT_EQ(calls[i].ask, MayAsk::no) << i;
    if (calls[i].kind != "replace") EXPECT_EQ(calls[i].query, whole) << i;
  }
  // The replace is pinned to the one item found by its reference.
  ASSERT_TRUE(calls[7].query.references);
  EXPECT_EQ(calls[7].query.address, address());
  ASSERT_EQ(calls[7].query.references->size(), 1U);
  EXPECT_FALSE(calls[7].query.references->front().empty());
}

TEST_F(KeyringItem, TheItemIsStoredUnderItsLabel) {
  ASSERT_TRUE(store.add(bytesOf("record")));
  const auto kept = secrets.secrets();
  ASSERT_EQ(kept.size(), 1U);
  EXPECT_EQ(kept[0].address, address());
  EXPECT_EQ(kept[0].label, "Velunor device key");
  EXPECT_EQ(kept[0].bytes, bytesOf("record"));
  // A replace changes the bytes, not the label.
  ASSERT_TRUE(store.replace(bytesOf("changed")));
  EXPECT_EQ(secrets.secrets()[0].label, "Velunor device key");
}

TEST_F(KeyringItem, TheLimitLetsAnItemOfExactlyItsLengthThrough) {
  ASSERT_TRUE(store.add(bytesOf("12345")));
  EXPECT_EQ(loaded(5), bytesOf("12345"));
  EXPECT_EQ(store.load(4).error(), DeviceKeyItemFailure::tooLarge);
  EXPECT_EQ(store.load(0).error(), DeviceKeyItemFailure::tooLarge);
  EXPECT_EQ(store.load(-1).error(), DeviceKeyItemFailure::tooLarge);
}

TEST_F(KeyringItem, TwoItemsAtOneAddressAreAmbiguousUntilDeleted) {
  plant("first");
  plant("second");
  // One in another collection of the person's, or shared between their
  // computers, is another address.
  secrets.plant({store.service(), store.account(), true, false}, bytesOf("shared"));
  secrets.plant({store.service(), store.account(), false, true}, bytesOf("protected"));
  EXPECT_EQ(store.load(1024).error(), DeviceKeyItemFailure::ambiguous);
  EXPECT_EQ(store.replace(bytesOf("x")).error(), DeviceKeyItemFailure::ambiguous);
  EXPECT_EQ(secrets.secrets().size(), 4U);
  EXPECT_TRUE(store.delete_());
  EXPECT_EQ(secrets.secrets().size(), 2U);
  EXPECT_TRUE(store.add(bytesOf("fresh")));
  EXPECT_EQ(loaded(), bytesOf("fresh"));
}

TEST_F(KeyringItem, EachKeyringErrorOfEachCall) {
  using Failure = std::optional<DeviceKeyItemFailure>;
  constexpr auto locked = DeviceKeyItemFailure::locked;
  constexpr auto storage = DeviceKeyItemFailure::storage;
  constexpr auto duplicate = DeviceKeyItemFailure::duplicate;
  constexpr auto missing = DeviceKeyItemFailure::missing;
  // What add, replace's write, delete and load's match answer for the
  // error; the item exists, so a match that fails is the error itself.
  struct Case {
    Kind kind;
    Failure add, update, remove, match;
    bool matchFindsNothing = false;
  } const cases[] = {
      {Kind::locked, locked, locked, locked, locked},
      {Kind::refused, locked, locked, locked, locked},
      {Kind::notFound, missing, missing, std::nullopt, std::nullopt, true},
      {Kind::duplicate, duplicate, duplicate, duplicate, duplicate},
      {Kind::unavailable, storage, storage, storage, storage},
      {Kind::failed, storage, storage, storage, storage},
  };
  const auto outcome = [](const auto& result) -> Failure { return result ? std::nullopt : Failure(result.error()); };
  for (const auto& c : cases) {
    const auto name = static_cast<int>(c.kind);
    const VelunorShellSupport::SecretStoreError error{c.kind, "the keyring's words"};
    MemorySecretStore fresh;
    const KeyringItemStore item(fresh, "s", "a");
    fresh.failNext("store", error);
    EXPECT_EQ(outcome(item.add(bytesOf("x"))), c.add) << name;
    ASSERT_TRUE(item.add(bytesOf("kept")));
    fresh.failNext("replace", error);
    EXPECT_EQ(outcome(item.replace(bytesOf("y"))), c.update) << name;
    fresh.failNext("find", error);
    const auto loaded = item.load(100);
    EXPECT_EQ(outcome(loaded), c.match) << name;
    if (loaded) {
      EXPECT_EQ(loaded->has_value(), !c.matchFindsNothing) << name;
    }
    // A failed replace changed nothing.
    EXPECT_EQ(item.load(100).value()->copy(), bytesOf("kept")) << name;
    fresh.failNext("erase", error);
    EXPECT_EQ(outcome(item.delete_()), c.remove) << name;
    // A failed match before the write is a failed replace too.
    fresh.failNext("find", error);
    const auto replaced = item.replace(bytesOf("z"));
    EXPECT_EQ(outcome(replaced), c.matchFindsNothing ? Failure(missing) : c.match) << name;
  }
}

TEST_F(KeyringItem, AnAnswerOfTheWrongShapeIsAStorageFailure) {
  const auto found = [](std::optional<std::string_view> data, std::string reference) {
    return FoundSecret{std::move(reference), data ? std::optional(SecretBytes(bytesOf(*data))) : std::nullopt};
  };
  struct Case {
    const char* name;
    std::vector<FoundSecret> answer;
  } const cases[] = {
      {"no secret", {}},
      {"three secrets", {found("d", "r1"), found("d", "r2"), found("d", "r3")}},
      {"no bytes", {found(std::nullopt, "r")}},
      {"an empty reference", {found("d", "")}},
  };
  for (const auto& c : cases) {
    secrets.answerNextFind(c.answer);
    EXPECT_EQ(store.load(100).error(), DeviceKeyItemFailure::storage) << c.name;
    secrets.answerNextFind(c.answer);
    EXPECT_EQ(store.replace(bytesOf("x")).error(), DeviceKeyItemFailure::storage) << c.name;
  }
  secrets.answerNextFind({found("d", "r")});
  EXPECT_EQ(store.load(100).value()->copy(), bytesOf("d"));
}

TEST(KeyringItemStoreAddress, ComesFromTheCoreOrIsAConfigurationFailure) {
  MemorySecretStore secrets;
  const auto made = KeyringItemStore::make(secrets, "com.velunor.app", "https://api.velunor.test");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->service(), "com.velunor.app.device-key.v1");
  EXPECT_EQ(made->account(), "24:https://api.velunor.test");
  struct Case {
    const char* bundle;
    const char* origin;
  } const refused[] = {
      {"", "https://api.velunor.test"},
      {"../x", "https://api.velunor.test"},
      {".hidden", "https://api.velunor.test"},
      {"a/b", "https://api.velunor.test"},
  };
  for (const auto& c : refused) {
    const auto refusedStore = KeyringItemStore::make(secrets, c.bundle, c.origin);
    ASSERT_FALSE(refusedStore) << c.bundle << " " << c.origin;
    EXPECT_EQ(refusedStore.error(), VelunorShellSupport::LocalFailure::configuration);
  }
}

}  // namespace VelunorIntegrations::keyring_item_store_test

// The device key's item in the simulated login keychain: the calls it
// makes, each status of the keychain and answers of the wrong shape.

#include <gtest/gtest.h>

#include "VelunorIntegrations/login_keychain_item_store.hpp"
#include "VelunorPlatform/Security/security_status.hpp"
#include "VelunorPlatform/Simulated/memory_keychain.hpp"

namespace VelunorIntegrations::login_keychain_item_store_test {

using Bytes = std::vector<std::uint8_t>;
using VelunorPlatform::PropertyList;
using VelunorPlatform::PropertyListArray;
using VelunorPlatform::PropertyListDictionary;
using VelunorPlatform::Simulated::MemoryKeychain;
using VelunorShellSupport::DeviceKeyItemFailure;
namespace Key = VelunorPlatform::KeychainKey;
namespace Status = VelunorPlatform::SecurityStatus;

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

struct KeychainItem : ::testing::Test {
  MemoryKeychain keychain;
  LoginKeychainItemStore store{keychain, "com.velunor.app.device-key.v1", "24:https://api.velunor.test"};

  std::optional<Bytes> loaded(std::int64_t maximum = 1024) {
    auto item = store.load(maximum);
    EXPECT_TRUE(item) << static_cast<int>(item.error());
    if (!item || !*item) return std::nullopt;
    return (*item)->copy();
  }
  PropertyListDictionary address() const {
    return {
        {std::string(Key::kSecClass), PropertyList::text("kSecClassGenericPassword")},
        {std::string(Key::kSecAttrService), PropertyList::text(store.service())},
        {std::string(Key::kSecAttrAccount), PropertyList::text(store.account())},
        {std::string(Key::kSecAttrSynchronizable), PropertyList::boolean(false)},
        {std::string(Key::kSecUseDataProtectionKeychain), PropertyList::boolean(false)},
    };
  }
  void plant(std::string_view data) {
    auto attributes = address();
    attributes.emplace(Key::kSecValueData, PropertyList::data(bytesOf(data)));
    keychain.plant(std::move(attributes));
  }
};

TEST_F(KeychainItem, TheItemsLifeWithTheCallsItMakes) {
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

  const auto calls = keychain.calls();
  ASSERT_EQ(calls.size(), 11U);
  // Every call starts from the address; a match asks for two items with
  // their data and references.
  auto match = address();
  match.emplace(Key::kSecReturnData, PropertyList::boolean(true));
  match.emplace(Key::kSecReturnPersistentRef, PropertyList::boolean(true));
  match.emplace(Key::kSecMatchLimit, PropertyList::integer(2));
  EXPECT_EQ(calls[0].kind, "copyMatching");
  EXPECT_EQ(calls[0].query, match);
  EXPECT_EQ(calls[2].kind, "delete");
  EXPECT_EQ(calls[2].query, address());
  auto added = address();
  added.emplace(Key::kSecValueData, PropertyList::data(bytesOf("record")));
  added.emplace(Key::kSecAttrLabel, PropertyList::text("Velunor device key"));
  EXPECT_EQ(calls[3].kind, "add");
  EXPECT_EQ(calls[3].attributes, added);
  // The replace is pinned to the one item found by its reference.
  EXPECT_EQ(calls[6].kind, "copyMatching");
  EXPECT_EQ(calls[7].kind, "update");
  const auto* pinned = entry(calls[7].query, Key::kSecMatchItemList);
  ASSERT_NE(pinned, nullptr);
  ASSERT_EQ(pinned->as<PropertyListArray>()->size(), 1U);
  EXPECT_EQ(calls[7].attributes,
            (PropertyListDictionary{{std::string(Key::kSecValueData), PropertyList::data(bytesOf("changed"))}}));
}

TEST_F(KeychainItem, TheLimitLetsAnItemOfExactlyItsLengthThrough) {
  ASSERT_TRUE(store.add(bytesOf("12345")));
  EXPECT_EQ(loaded(5), bytesOf("12345"));
  EXPECT_EQ(store.load(4).error(), DeviceKeyItemFailure::tooLarge);
  EXPECT_EQ(store.load(0).error(), DeviceKeyItemFailure::tooLarge);
  EXPECT_EQ(store.load(-1).error(), DeviceKeyItemFailure::tooLarge);
}

TEST_F(KeychainItem, TwoItemsAtOneAddressAreAmbiguousUntilDeleted) {
  plant("first");
  plant("second");
  EXPECT_EQ(store.load(1024).error(), DeviceKeyItemFailure::ambiguous);
  EXPECT_EQ(store.replace(bytesOf("x")).error(), DeviceKeyItemFailure::ambiguous);
  EXPECT_EQ(keychain.items().size(), 2U);
  EXPECT_TRUE(store.delete_());
  EXPECT_TRUE(keychain.items().empty());
  EXPECT_TRUE(store.add(bytesOf("fresh")));
  EXPECT_EQ(loaded(), bytesOf("fresh"));
}

TEST_F(KeychainItem, EachStatusOfEachCall) {
  using Failure = std::optional<DeviceKeyItemFailure>;
  constexpr auto locked = DeviceKeyItemFailure::locked;
  constexpr auto storage = DeviceKeyItemFailure::storage;
  constexpr auto duplicate = DeviceKeyItemFailure::duplicate;
  constexpr auto missing = DeviceKeyItemFailure::missing;
  // What add, replace's update, delete and load's match answer for the
  // status; the item exists, so a match that fails is the status itself.
  struct Case {
    VelunorPlatform::OSStatus status;
    Failure add, update, remove, match;
    bool matchFindsNothing = false;
  } const cases[] = {
      {Status::interactionNotAllowed, locked, locked, locked, locked},
      {Status::authFailed, locked, locked, locked, locked},
      {Status::userCanceled, locked, locked, locked, locked},
      {Status::itemNotFound, missing, missing, std::nullopt, std::nullopt, true},
      {Status::duplicateItem, duplicate, duplicate, duplicate, duplicate},
      {Status::parameter, storage, storage, storage, storage},
      {-1, storage, storage, storage, storage},
      {-25291, storage, storage, storage, storage},
  };
  const auto outcome = [](const auto& result) -> Failure { return result ? std::nullopt : Failure(result.error()); };
  for (const auto& c : cases) {
    MemoryKeychain fresh;
    const LoginKeychainItemStore item(fresh, "s", "a");
    fresh.failNext("add", c.status);
    EXPECT_EQ(outcome(item.add(bytesOf("x"))), c.add) << c.status;
    ASSERT_TRUE(item.add(bytesOf("kept")));
    fresh.failNext("update", c.status);
    EXPECT_EQ(outcome(item.replace(bytesOf("y"))), c.update) << c.status;
    fresh.failNext("copyMatching", c.status);
    const auto loaded = item.load(100);
    EXPECT_EQ(outcome(loaded), c.match) << c.status;
    if (loaded) {
      EXPECT_EQ(loaded->has_value(), !c.matchFindsNothing) << c.status;
    }
    // A failed replace changed nothing.
    EXPECT_EQ(item.load(100).value()->copy(), bytesOf("kept")) << c.status;
    fresh.failNext("delete", c.status);
    EXPECT_EQ(outcome(item.delete_()), c.remove) << c.status;
    // A failed match before the update is a failed replace too.
    fresh.failNext("copyMatching", c.status);
    const auto replaced = item.replace(bytesOf("z"));
    EXPECT_EQ(outcome(replaced), c.matchFindsNothing ? Failure(missing) : c.match) << c.status;
  }
}

TEST_F(KeychainItem, AnAnswerOfTheWrongShapeIsAStorageFailure) {
  const auto dictionary = [](std::optional<PropertyList> data, std::optional<PropertyList> reference) {
    PropertyListDictionary answer;
    if (data) answer.emplace(Key::kSecValueData, std::move(*data));
    if (reference) answer.emplace(Key::kSecValuePersistentRef, std::move(*reference));
    return PropertyList::dictionary(std::move(answer));
  };
  const auto data = PropertyList::data(bytesOf("d"));
  const auto reference = PropertyList::data(bytesOf("r"));
  struct Case {
    const char* name;
    std::optional<PropertyList> result;
  } const cases[] = {
      {"no result", std::nullopt},
      {"one dictionary, not a list", dictionary(data, reference)},
      {"a text", PropertyList::text("d")},
      {"an empty list", PropertyList::array({})},
      {"a list of texts", PropertyList::array({PropertyList::text("d")})},
      {"two entries, one a text", PropertyList::array({dictionary(data, reference), PropertyList::text("x")})},
      {"three entries",
       PropertyList::array({dictionary(data, reference), dictionary(data, reference), dictionary(data, reference)})},
      {"no data", PropertyList::array({dictionary(std::nullopt, reference)})},
      {"data as text", PropertyList::array({dictionary(PropertyList::text("d"), reference)})},
      {"no reference", PropertyList::array({dictionary(data, std::nullopt)})},
      {"an empty reference", PropertyList::array({dictionary(data, PropertyList::data({}))})},
      {"a reference as text", PropertyList::array({dictionary(data, PropertyList::text("r"))})},
  };
  for (const auto& c : cases) {
    keychain.answerNextCopy(c.result);
    EXPECT_EQ(store.load(100).error(), DeviceKeyItemFailure::storage) << c.name;
    keychain.answerNextCopy(c.result);
    EXPECT_EQ(store.replace(bytesOf("x")).error(), DeviceKeyItemFailure::storage) << c.name;
  }
  keychain.answerNextCopy(PropertyList::array({dictionary(data, reference)}));
  EXPECT_EQ(store.load(100).value()->copy(), bytesOf("d"));
}

TEST(LoginKeychainItemStoreAddress, ComesFromTheCoreOrIsAConfigurationFailure) {
  MemoryKeychain keychain;
  const auto made = LoginKeychainItemStore::make(keychain, "com.velunor.app", "https://api.velunor.test");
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
    const auto refusedStore = LoginKeychainItemStore::make(keychain, c.bundle, c.origin);
    ASSERT_FALSE(refusedStore) << c.bundle << " " << c.origin;
    EXPECT_EQ(refusedStore.error(), VelunorShellSupport::LocalFailure::configuration);
  }
}

}  // namespace VelunorIntegrations::login_keychain_item_store_test

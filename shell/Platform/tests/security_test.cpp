// The simulated key hardware and keychain: real P-256 keys whose blobs open
// only where they were made, and items that answer the platform's statuses.

#include <gtest/gtest.h>

#include "VelunorPlatform/Security/security_status.hpp"
#include "VelunorPlatform/Simulated/memory_keychain.hpp"
#include "VelunorPlatform/Simulated/wrapped_key_enclave.hpp"
#include "support/p256_check.hpp"

namespace VelunorPlatform::Simulated::security_test {

using VelunorPlatform::testing::bytesOf;
using VelunorPlatform::testing::verifiesP256;
namespace Key = KeychainKey;

std::shared_ptr<EnclaveSigningKey> generated(WrappedKeyEnclave& enclave) {
  const auto access = enclave.createAccessControl(AccessControlProtection::kSecAttrAccessibleWhenUnlockedThisDeviceOnly,
                                                  AccessControlFlag::kSecAccessControlPrivateKeyUsage);
  EXPECT_TRUE(access);
  auto key = enclave.generateSigningKey(*access, false);
  EXPECT_TRUE(key);
  return *key;
}

TEST(WrappedKeyEnclave, AKeyRestoredFromItsBlobSignsAsTheKeyItWas) {
  WrappedKeyEnclave enclave;
  const auto key = generated(enclave);
  const auto message = bytesOf("velunor device key check v1");
  const auto publicKey = key->publicKey().x963Representation;
  ASSERT_EQ(publicKey.size(), 65U);
  EXPECT_EQ(publicKey.front(), 0x04);
  const auto signature = key->signature(message).value().rawRepresentation;
  EXPECT_TRUE(verifiesP256(publicKey, message, signature));
  EXPECT_FALSE(verifiesP256(publicKey, bytesOf("another message"), signature));

  const auto blob = key->dataRepresentation();
  const auto restored = enclave.signingKey(blob).value();
  EXPECT_EQ(restored->publicKey().x963Representation, publicKey);
  EXPECT_TRUE(verifiesP256(publicKey, message, restored->signature(message).value().rawRepresentation));
  EXPECT_EQ(enclave.calls(),
            (std::vector<std::string>{"accessControl kSecAttrAccessibleWhenUnlockedThisDeviceOnly 1073741824",
                                      "generate", "sign", "restore", "sign"}));
}

TEST(WrappedKeyEnclave, ABlobOpensOnlyOnItsMachineAndUnchanged) {
  WrappedKeyEnclave enclave;
  WrappedKeyEnclave elsewhere;
  const auto blob = generated(enclave)->dataRepresentation();
  const auto changed = [&](std::size_t at) {
    auto copy = blob;
    copy[at] ^= 0x01;
    return copy;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> blob;
    WrappedKeyEnclave* enclave;
    std::int64_t code;
  } const cases[] = {
      {"another machine", blob, &elsewhere, TokenErrorCode::objectNotFound},
      {"machine tag changed", changed(0), &enclave, TokenErrorCode::objectNotFound},
      {"nonce changed", changed(16), &enclave, TokenErrorCode::corruptedData},
      {"sealed key changed", changed(40), &enclave, TokenErrorCode::corruptedData},
      {"tag changed", changed(blob.size() - 1), &enclave, TokenErrorCode::corruptedData},
      {"cut short", std::vector<std::uint8_t>(blob.begin(), blob.end() - 1), &enclave, TokenErrorCode::corruptedData},
      {"empty", {}, &enclave, TokenErrorCode::corruptedData},
  };
  for (const auto& c : cases) {
    const auto opened = c.enclave->signingKey(c.blob);
    ASSERT_FALSE(opened) << c.name;
    EXPECT_EQ(opened.error(), PlatformError(std::string(ErrorDomain::cryptoToken), c.code)) << c.name;
  }
  EXPECT_TRUE(enclave.signingKey(blob));
}

TEST(WrappedKeyEnclave, InjectedFailuresAnswerOnceInTheirDomain) {
  WrappedKeyEnclave enclave;
  const auto key = generated(enclave);
  const PlatformError cancelled(std::string(ErrorDomain::cryptoToken), TokenErrorCode::canceledByUser);
  const PlatformError locked(std::string(ErrorDomain::osStatus), SecurityStatus::interactionNotAllowed);
  enclave.failNext("sign", cancelled);
  enclave.failNext("restore", locked);
  EXPECT_EQ(key->signature(bytesOf("m")).error(), cancelled);
  EXPECT_TRUE(key->signature(bytesOf("m")));
  EXPECT_EQ(enclave.signingKey(key->dataRepresentation()).error(), locked);
  EXPECT_TRUE(enclave.signingKey(key->dataRepresentation()));

  enclave.refuseAccessControls(true);
  EXPECT_EQ(enclave.createAccessControl(AccessControlProtection::kSecAttrAccessibleWhenUnlockedThisDeviceOnly, 0),
            nullptr);
  enclave.setAvailable(false);
  EXPECT_FALSE(enclave.isAvailable());
  EXPECT_FALSE(enclave.signingKey(key->dataRepresentation()));
}

PropertyListDictionary address(std::string account) {
  return {{std::string(Key::kSecClass), PropertyList::text(std::string(KeychainClass::kSecClassGenericPassword))},
          {std::string(Key::kSecAttrService), PropertyList::text("service")},
          {std::string(Key::kSecAttrAccount), PropertyList::text(std::move(account))}};
}

PropertyListDictionary with(PropertyListDictionary query, std::string_view key, PropertyList value) {
  query.insert_or_assign(std::string(key), std::move(value));
  return query;
}

TEST(MemoryKeychain, ItemsAnswerTheStatusesOfTheirAddress) {
  MemoryKeychain keychain;
  const auto data = [](std::string_view text) { return PropertyList::data(bytesOf(text)); };
  std::optional<PropertyList> result;
  EXPECT_EQ(keychain.itemCopyMatching(with(address("a"), Key::kSecReturnData, PropertyList::boolean(true)), result),
            SecurityStatus::itemNotFound);
  EXPECT_EQ(keychain.itemUpdate(address("a"), {{std::string(Key::kSecValueData), data("x")}}),
            SecurityStatus::itemNotFound);
  EXPECT_EQ(keychain.itemDelete(address("a")), SecurityStatus::itemNotFound);
  EXPECT_EQ(keychain.itemAdd(with(address("a"), Key::kSecValueData, data("one"))), SecurityStatus::success);
  EXPECT_EQ(keychain.itemAdd(with(address("a"), Key::kSecValueData, data("two"))), SecurityStatus::duplicateItem);
  // Another keychain is another address.
  EXPECT_EQ(keychain.itemAdd(with(with(address("a"), Key::kSecValueData, data("dp")),
                                  Key::kSecUseDataProtectionKeychain, PropertyList::boolean(true))),
            SecurityStatus::success);
  EXPECT_EQ(keychain.itemAdd(with(address("b"), Key::kSecValueData, data("b"))), SecurityStatus::success);

  // A limit of one answers a dictionary, a larger one a list.
  auto asked = with(with(address("a"), Key::kSecReturnData, PropertyList::boolean(true)), Key::kSecReturnPersistentRef,
                    PropertyList::boolean(true));
  ASSERT_EQ(keychain.itemCopyMatching(asked, result), SecurityStatus::success);
  const auto* one = result->as<PropertyListDictionary>();
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(*entry(*one, Key::kSecValueData), data("one"));
  const auto reference = *entry(*one, Key::kSecValuePersistentRef);
  ASSERT_EQ(keychain.itemCopyMatching(with(asked, Key::kSecMatchLimit, PropertyList::integer(2)), result),
            SecurityStatus::success);
  ASSERT_NE(result->as<PropertyListArray>(), nullptr);
  EXPECT_EQ(result->as<PropertyListArray>()->size(), 1U);

  // An update pinned to a reference changes only that item.
  keychain.plant(with(address("a"), Key::kSecValueData, data("planted")));
  EXPECT_EQ(keychain.itemUpdate(with(address("a"), Key::kSecMatchItemList, PropertyList::array({reference})),
                                {{std::string(Key::kSecValueData), data("new")}}),
            SecurityStatus::success);
  ASSERT_EQ(keychain.itemCopyMatching(with(asked, Key::kSecMatchLimit, PropertyList::integer(2)), result),
            SecurityStatus::success);
  const auto& both = *result->as<PropertyListArray>();
  ASSERT_EQ(both.size(), 2U);
  EXPECT_EQ(*entry(*both[0].as<PropertyListDictionary>(), Key::kSecValueData), data("new"));
  EXPECT_EQ(*entry(*both[1].as<PropertyListDictionary>(), Key::kSecValueData), data("planted"));

  // A delete removes every match, and nothing of another address.
  EXPECT_EQ(keychain.itemDelete(address("a")), SecurityStatus::success);
  EXPECT_EQ(keychain.items().size(), 2U);

  keychain.failNext("delete", SecurityStatus::interactionNotAllowed);
  EXPECT_EQ(keychain.itemDelete(address("b")), SecurityStatus::interactionNotAllowed);
  EXPECT_EQ(keychain.items().size(), 2U);
  keychain.answerNextCopy(PropertyList::text("odd"));
  ASSERT_EQ(keychain.itemCopyMatching(asked, result), SecurityStatus::success);
  EXPECT_EQ(result, PropertyList::text("odd"));
}

}  // namespace VelunorPlatform::Simulated::security_test

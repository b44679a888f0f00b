#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/identity_fixture.hpp"
#include "velunor/client/identity/p256.hpp"

namespace velunor::client::identity {
namespace {

using error::ClientError;
using error::LocalFailure;
using protocol::proof::DeviceProofRequest;
using Calls = std::vector<std::string>;

ClientError local(LocalFailure failure) { return ClientError::local(failure); }

ApplicationPolicyWitness witness(WitnessState state, char hash) {
  const bool record = state == WitnessState::pending || state == WitnessState::committed;
  return *ApplicationPolicyWitness::make("9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d", state, std::string(64, hash),
                                         record ? std::optional(std::string(64, hash)) : std::nullopt);
}

struct Harness : testing::IdentityHarness {
  DeviceProofRequest request(DeviceProofRequest::Subject subject) const {
    return {std::move(subject),        "POST",  "/v1/devices", "", protocol::Secret("{}"),
            protocol::Secret("token"), nonce(), 1'700'000'000};
  }
  DeviceKeyRecord stored() const { return *DeviceKeyRecord::decode(secure->text()); }
};

struct SealedStore : ::testing::Test, Harness {};

TEST_F(SealedStore, FirstIdentityCreatesAndStoresTheKeyAndTheSecondCallsNoPort) {
  auto first = run(store->identity());
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(calls(), (Calls{"SecureStore::load", "KeySigner::is_available", "KeySigner::create", "KeySigner::sign",
                            "SecureStore::add"}));
  EXPECT_EQ(stored().fingerprint(), first->fingerprint);
  EXPECT_FALSE(first->device_id.has_value());
  auto second = run(store->identity());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(calls(), Calls{});
  EXPECT_EQ(second->public_key, first->public_key);
  // A store with nothing cached opens the stored key and checks it.
  ASSERT_TRUE(run(fresh_store()->identity()).has_value());
  EXPECT_EQ(calls(), (Calls{"SecureStore::load", "KeySigner::restore", "KeySigner::sign"}));
  EXPECT_EQ(store->debug(), "SealedDeviceKeyStore [REDACTED]");
}

// Every port failure reaches the caller as one of three local failures, and
// every key made but not kept is discarded.
TEST_F(SealedStore, PortFailuresMapToLocalFailures) {
  using Setup = std::function<void(Harness&)>;
  struct Case {
    const char* name;
    Setup setup;
    LocalFailure expected;
  };
  const auto key = [](const char* operation, KeyFailure failure) -> Setup {
    return [=](Harness& s) { s.signer->fail_next(operation, failure); };
  };
  const auto item = [](const char* operation, SecureStoreFailure failure) -> Setup {
    return [=](Harness& s) { s.secure->fail_next(operation, failure); };
  };
  const std::vector<Case> creating = {
      {"no key hardware", [](Harness& s) { s.signer->available = false; }, LocalFailure::deviceKeyUnavailable},
      {"create Unavailable", key("create", KeyFailure::Unavailable), LocalFailure::deviceKeyUnavailable},
      {"create Locked", key("create", KeyFailure::Locked), LocalFailure::deviceKeyLocked},
      {"create Unrecoverable", key("create", KeyFailure::Unrecoverable), LocalFailure::signing},
      {"create Failed", key("create", KeyFailure::Failed), LocalFailure::signing},
      {"key check Locked", key("sign", KeyFailure::Locked), LocalFailure::deviceKeyLocked},
      {"key check Unavailable", key("sign", KeyFailure::Unavailable), LocalFailure::deviceKeyUnavailable},
      {"key check by another key", [](Harness& s) { s.signer->impostor.emplace(); }, LocalFailure::signing},
      {"load Locked", item("load", SecureStoreFailure::Locked), LocalFailure::deviceKeyLocked},
      {"load Ambiguous", item("load", SecureStoreFailure::Ambiguous), LocalFailure::signing},
      {"load TooLarge", item("load", SecureStoreFailure::TooLarge), LocalFailure::signing},
      {"load Storage", item("load", SecureStoreFailure::Storage), LocalFailure::signing},
      {"add Locked", item("add", SecureStoreFailure::Locked), LocalFailure::deviceKeyLocked},
      {"add Missing", item("add", SecureStoreFailure::Missing), LocalFailure::signing},
      {"add Storage", item("add", SecureStoreFailure::Storage), LocalFailure::signing},
      {"unreadable item",
       [](Harness& s) {
         s.secure->item = std::vector<std::uint8_t>{'{', '}'};
       },
       LocalFailure::signing},
  };
  for (const auto& c : creating) {
    Harness s;
    c.setup(s);
    auto result = s.run(s.store->identity());
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), local(c.expected)) << c.name;
    if (!s.secure->item) {
      EXPECT_EQ(s.signer->live_keys(), 0U) << c.name << ": a key made and not kept";
    }
  }

  // Failures of a stored key, seen by a store with nothing cached.
  const std::vector<Case> opening = {
      {"restore Unavailable", key("restore", KeyFailure::Unavailable), LocalFailure::deviceKeyUnavailable},
      {"restore Locked", key("restore", KeyFailure::Locked), LocalFailure::deviceKeyLocked},
      {"restore Failed", key("restore", KeyFailure::Failed), LocalFailure::signing},
      {"check Failed", key("sign", KeyFailure::Failed), LocalFailure::signing},
  };
  for (const auto& c : opening) {
    Harness s;
    ASSERT_TRUE(s.run(s.store->identity()).has_value());
    const auto before = s.secure->text();
    c.setup(s);
    auto result = s.run(s.fresh_store()->identity());
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), local(c.expected)) << c.name;
    EXPECT_EQ(s.secure->text(), before) << c.name;
  }

  // Failures of the other operations on a stored, cached record.
  struct OperationCase {
    const char* name;
    Setup setup;
    std::function<std::expected<void, ClientError>(Harness&)> operation;
    LocalFailure expected;
  };
  const auto enrol = [](Harness& s) { return s.run(s.store->record_enrollment(device_id())); };
  const auto sign = [](Harness& s) -> std::expected<void, ClientError> {
    auto fingerprint = s.run(s.store->identity())->fingerprint;
    auto signed_ = s.run(s.store->sign(s.request(fingerprint)));
    if (!signed_) return std::unexpected(signed_.error());
    return {};
  };
  const auto destroy = [](Harness& s) { return s.run(s.store->destroy()); };
  const auto needing_blob = [](Setup then) -> Setup {
    return [then](Harness& s) {
      s.signer->needs_blob = true;
      then(s);
    };
  };
  const std::vector<OperationCase> operations = {
      {"enrolment replace Locked", item("replace", SecureStoreFailure::Locked), enrol, LocalFailure::deviceKeyLocked},
      {"enrolment replace Missing", item("replace", SecureStoreFailure::Missing), enrol, LocalFailure::signing},
      {"sign Locked", key("sign", KeyFailure::Locked), sign, LocalFailure::deviceKeyLocked},
      {"sign Unavailable", key("sign", KeyFailure::Unavailable), sign, LocalFailure::deviceKeyUnavailable},
      {"sign Failed", key("sign", KeyFailure::Failed), sign, LocalFailure::signing},
      {"delete Locked", item("remove", SecureStoreFailure::Locked), destroy, LocalFailure::deviceKeyLocked},
      {"delete Storage", item("remove", SecureStoreFailure::Storage), destroy, LocalFailure::signing},
      {"blob read Locked", needing_blob(item("load", SecureStoreFailure::Locked)), destroy,
       LocalFailure::deviceKeyLocked},
      {"discard Locked", needing_blob(key("discard", KeyFailure::Locked)), destroy, LocalFailure::deviceKeyLocked},
      {"discard Failed", needing_blob(key("discard", KeyFailure::Failed)), destroy, LocalFailure::signing},
  };
  for (const auto& c : operations) {
    Harness s;
    ASSERT_TRUE(s.run(s.store->identity()).has_value());
    c.setup(s);
    auto result = c.operation(s);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), local(c.expected)) << c.name;
  }
}

TEST_F(SealedStore, DuplicateOnAddTakesTheOtherWritersRecordAndDiscardsTheNewKey) {
  // Another writer stores its record between our load and our add.
  std::optional<std::vector<std::uint8_t>> theirs;
  {
    Harness other;
    other.signer = signer;
    other.store = other.fresh_store();
    ASSERT_TRUE(other.run(other.store->identity()).has_value());
    theirs = other.secure->item;
  }
  calls();
  secure->before("add", [&] { secure->item = theirs; });
  auto identity = run(store->identity());
  ASSERT_TRUE(identity.has_value()) << identity.error();
  EXPECT_EQ(secure->item, theirs);
  EXPECT_EQ(identity->fingerprint, stored().fingerprint());
  EXPECT_EQ(calls(), (Calls{"SecureStore::load", "KeySigner::is_available", "KeySigner::create", "KeySigner::sign",
                            "SecureStore::add", "KeySigner::discard", "SecureStore::load", "KeySigner::restore",
                            "KeySigner::sign"}));
  EXPECT_FALSE(signer->holds(protocol::Secret(testing::InMemoryKeySigner::blob_named(2))));
}

TEST_F(SealedStore, LostKeyIsReplacedOnlyWhileNoPolicyIsWitnessed) {
  ASSERT_TRUE(run(store->record_enrollment(device_id())).has_value());
  const auto old_record = stored();
  signer->lose(old_record.sealed_key());
  calls();
  auto replaced = run(fresh_store()->identity());
  ASSERT_TRUE(replaced.has_value()) << replaced.error();
  EXPECT_NE(replaced->fingerprint, old_record.fingerprint());
  EXPECT_FALSE(replaced->device_id.has_value()) << "the device must enrol again";
  EXPECT_EQ(stored().fingerprint(), replaced->fingerprint);
  EXPECT_EQ(calls(), (Calls{"SecureStore::load", "KeySigner::restore", "KeySigner::is_available", "KeySigner::create",
                            "KeySigner::sign", "SecureStore::replace", "KeySigner::discard"}));

  // Witnessed: the key is not replaced and the item stays as it was.
  auto second = fresh_store();
  ASSERT_TRUE(run(second->record_enrollment(device_id())).has_value());
  ASSERT_TRUE(run(second->write_policy_witness(witness(WitnessState::committed, 'a'), std::nullopt)).has_value());
  const auto witnessed = secure->text();
  signer->lose(stored().sealed_key());
  auto refused = run(fresh_store()->identity());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), local(LocalFailure::signing));
  EXPECT_EQ(secure->text(), witnessed);
}

TEST_F(SealedStore, LostKeyFoundWhileSigningIsReplacedByTheNextOperation) {
  auto first = run(store->identity());
  signer->lose(stored().sealed_key());
  auto refused = run(store->sign(request(first->fingerprint)));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), local(LocalFailure::signing));
  auto next = run(store->identity());
  ASSERT_TRUE(next.has_value());
  EXPECT_NE(next->fingerprint, first->fingerprint);
}

TEST_F(SealedStore, ReplaceOfALostKeyFindingNoItemStoresItAfresh) {
  ASSERT_TRUE(run(store->identity()).has_value());
  const auto old_blob = stored().sealed_key();
  signer->lose(old_blob);
  // The item vanishes between the load and the replace.
  secure->before("replace", [&] { secure->item.reset(); });
  calls();
  auto identity = run(fresh_store()->identity());
  ASSERT_TRUE(identity.has_value()) << identity.error();
  EXPECT_EQ(stored().fingerprint(), identity->fingerprint);
  const Calls expected = {"SecureStore::load",  "KeySigner::restore",      "KeySigner::is_available",
                          "KeySigner::create",  "KeySigner::sign",         "SecureStore::replace",
                          "KeySigner::discard", "KeySigner::is_available", "KeySigner::create",
                          "KeySigner::sign",    "SecureStore::add",        "KeySigner::discard"};
  EXPECT_EQ(calls(), expected);
  EXPECT_EQ(signer->live_keys(), 1U);
}

TEST_F(SealedStore, DestroyLeftPendingIsFinishedBeforeTheNextOperation) {
  auto first = run(store->identity());
  secure->fail_next("remove", SecureStoreFailure::Locked);
  calls();
  auto destroyed = run(store->destroy());
  ASSERT_FALSE(destroyed.has_value());
  EXPECT_EQ(destroyed.error(), local(LocalFailure::deviceKeyLocked));
  EXPECT_TRUE(secure->item.has_value());
  EXPECT_EQ(calls(), (Calls{"KeySigner::discard_needs_blob", "SecureStore::remove"}));

  auto next = run(store->identity());
  ASSERT_TRUE(next.has_value());
  EXPECT_NE(next->fingerprint, first->fingerprint);
  EXPECT_EQ(calls(), (Calls{"KeySigner::discard_needs_blob", "SecureStore::remove", "SecureStore::load",
                            "KeySigner::is_available", "KeySigner::create", "KeySigner::sign", "SecureStore::add"}));
  // Done: a later operation does not delete again.
  ASSERT_TRUE(run(store->stored_device_id()).has_value());
  EXPECT_EQ(calls(), Calls{});
}

TEST_F(SealedStore, DestroyDiscardsTheKeyFirstWhenThePortNeedsTheBlob) {
  ASSERT_TRUE(run(store->identity()).has_value());
  const auto blob = stored().sealed_key();
  signer->needs_blob = true;
  calls();
  ASSERT_TRUE(run(store->destroy()).has_value());
  EXPECT_EQ(calls(),
            (Calls{"KeySigner::discard_needs_blob", "SecureStore::load", "KeySigner::discard", "SecureStore::remove"}));
  EXPECT_FALSE(signer->holds(blob));
  EXPECT_FALSE(secure->item.has_value());
  // Nothing stored: reading never creates a key.
  auto device = run(store->stored_device_id());
  ASSERT_TRUE(device.has_value());
  EXPECT_FALSE(device->has_value());
  auto witnessed = run(store->policy_witness());
  ASSERT_TRUE(witnessed.has_value());
  EXPECT_FALSE(witnessed->has_value());
  EXPECT_EQ(calls(), (Calls{"SecureStore::load", "SecureStore::load"}));
}

TEST_F(SealedStore, EnrolmentIsWrittenOnceAndCannotChange) {
  ASSERT_TRUE(run(store->record_enrollment(device_id())).has_value());
  ASSERT_TRUE(run(store->record_enrollment(device_id())).has_value());
  const auto replaces = std::count(log->begin(), log->end(), "SecureStore::replace");
  EXPECT_EQ(replaces, 1);
  EXPECT_EQ(stored().device_id(), device_id());
  auto changed = run(store->record_enrollment(device_id('d')));
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error(), local(LocalFailure::signing));
  auto read = run(fresh_store()->stored_device_id());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, device_id());
}

TEST_F(SealedStore, SignsOnlyForASubjectNamingThisRecord) {
  auto identity = run(store->identity());
  auto by_device = run(store->sign(request(device_id())));
  ASSERT_FALSE(by_device.has_value());
  EXPECT_EQ(by_device.error(), local(LocalFailure::signing));

  auto signature = run(store->sign(request(identity->fingerprint)));
  ASSERT_TRUE(signature.has_value()) << signature.error();
  const auto message = *request(identity->fingerprint).canonical_message();
  const auto bytes = *protocol::proof::signature::p1363_bytes(*signature);
  const auto point = *stored().public_key_bytes();
  EXPECT_TRUE(
      p256::verifies(point, std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()), bytes));

  ASSERT_TRUE(run(store->record_enrollment(device_id())).has_value());
  EXPECT_TRUE(run(store->sign(request(device_id()))).has_value());
  EXPECT_FALSE(run(store->sign(request(device_id('d')))).has_value());
}

TEST_F(SealedStore, WitnessIsWrittenOnlyOverTheExpectedOneAndReadBack) {
  const auto w1 = witness(WitnessState::committed, 'a');
  const auto w2 = witness(WitnessState::terminal, 'b');
  ASSERT_TRUE(run(store->identity()).has_value());
  // Not enrolled yet.
  EXPECT_EQ(run(store->write_policy_witness(w1, std::nullopt)).error(), local(LocalFailure::signing));
  ASSERT_TRUE(run(store->record_enrollment(device_id())).has_value());
  EXPECT_EQ(run(store->policy_witness()).value(), std::nullopt);

  ASSERT_TRUE(run(store->write_policy_witness(w1, std::nullopt)).has_value());
  EXPECT_NE(secure->text().find("\"version\":2"), std::string::npos);
  EXPECT_EQ(run(fresh_store()->policy_witness()).value(), w1);
  EXPECT_EQ(run(store->write_policy_witness(w2, std::nullopt)).error(), local(LocalFailure::signing));
  EXPECT_EQ(run(store->write_policy_witness(w2, w2)).error(), local(LocalFailure::signing));
  ASSERT_TRUE(run(store->write_policy_witness(w2, w1)).has_value());
  EXPECT_EQ(run(store->policy_witness()).value(), w2);

  // A read-back that differs from what was written fails and keeps nothing cached.
  secure->before("replace", [&] { secure->before("load", [&] { secure->item->push_back(' '); }); });
  EXPECT_EQ(run(store->write_policy_witness(w1, w2)).error(), local(LocalFailure::signing));
  secure->item->pop_back();
  EXPECT_EQ(run(store->policy_witness()).value(), w1);
  // A failed replace is a signing failure even when the store is locked.
  secure->fail_next("replace", SecureStoreFailure::Locked);
  EXPECT_EQ(run(store->write_policy_witness(w2, w1)).error(), local(LocalFailure::signing));
  EXPECT_EQ(run(store->policy_witness()).value(), w1);
}

TEST_F(SealedStore, WitnessIsNeverWrittenWithoutAStoredRecord) {
  EXPECT_EQ(run(store->write_policy_witness(witness(WitnessState::terminal, 'a'), std::nullopt)).error(),
            local(LocalFailure::signing));
  EXPECT_FALSE(secure->item.has_value());
  EXPECT_EQ(signer->live_keys(), 0U);
}

TEST_F(SealedStore, TurnThatThrowsPoisonsNothingForGood) {
  auto first = run(store->identity());
  signer->throw_next("sign");
  auto thrown = run(store->sign(request(first->fingerprint)));
  ASSERT_FALSE(thrown.has_value());
  EXPECT_EQ(thrown.error(), local(LocalFailure::signing));
  calls();
  auto next = run(store->identity());
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->fingerprint, first->fingerprint);
  EXPECT_EQ(calls(), (Calls{"SecureStore::load", "KeySigner::restore", "KeySigner::sign"})) << "reloaded";
}

}  // namespace
}  // namespace velunor::client::identity

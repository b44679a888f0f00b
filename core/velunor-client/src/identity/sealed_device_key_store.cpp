#include "velunor/client/identity/sealed_device_key_store.hpp"

#include <mutex>
#include <string_view>
#include <utility>

#include "velunor/client/identity/p256.hpp"

namespace velunor::client::identity {

namespace asio = boost::asio;
using error::ClientError;
using error::LocalFailure;
using protocol::generated::DeviceId;
using protocol::generated::DeviceKeyFingerprint;
using protocol::generated::DeviceProofSignature;
using protocol::proof::DeviceProofRequest;

namespace {

// What a new or restored key is asked to sign to show that it works; 27
// ASCII bytes, never sent anywhere.
constexpr std::string_view kKeyCheckLabel = "velunor device key check v1";
static_assert(kKeyCheckLabel.size() == 27);

constexpr std::uint32_t kMaximumItemBytes = DeviceKeyRecord::max_stored_bytes;

template <class T>
using Turned = std::expected<T, LocalFailure>;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string_view text_of(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The record in a stored item, whose bytes (the sealed key among them) are
// cleared once read.
std::expected<DeviceKeyRecord, protocol::runtime::DecodeError> read_record(std::vector<std::uint8_t>& item) {
  auto record = DeviceKeyRecord::decode(text_of(item));
  protocol::wipe(item);
  return record;
}

LocalFailure mapped(KeyFailure failure) noexcept {
  switch (failure) {
    case KeyFailure::Unavailable:
      return LocalFailure::deviceKeyUnavailable;
    case KeyFailure::Locked:
      return LocalFailure::deviceKeyLocked;
    case KeyFailure::Unrecoverable:
    case KeyFailure::Failed:
      return LocalFailure::signing;
  }
  return LocalFailure::signing;
}

LocalFailure mapped(SecureStoreFailure failure) noexcept {
  return failure == SecureStoreFailure::Locked ? LocalFailure::deviceKeyLocked : LocalFailure::signing;
}

// Signs proof texts with the key inside one blob.
class BlobSigner final : public protocol::proof::DeviceProofSigner<KeyFailure> {
 public:
  BlobSigner(KeySigner& signer, const protocol::Secret& blob) : signer_(signer), blob_(blob) {}
  std::expected<std::vector<std::uint8_t>, KeyFailure> sign_proof_message(
      std::span<const std::uint8_t> message) override {
    const protocol::Secret blob = blob_;
    const std::vector<std::uint8_t> copied(message.begin(), message.end());
    return signer_.sign(blob.bytes(), copied);
  }

 private:
  KeySigner& signer_;
  const protocol::Secret& blob_;
};

}  // namespace

struct SealedDeviceKeyStore::Shared {
  std::shared_ptr<SecureStore> secure_store;
  std::shared_ptr<KeySigner> key_signer;

  std::mutex mutex;
  // Set when a turn ended by an exception; the next turn drops the cache.
  bool poisoned = false;
  std::optional<DeviceKeyRecord> cached_record;
  bool destroy_pending = false;

  void discard(const protocol::Secret& blob) { (void)key_signer->discard(blob.bytes()); }

  // Whether the key inside the record's blob, whose public key is
  // `public_key`, is the record's key and signs.
  std::expected<void, KeyFailure> check(std::span<const std::uint8_t> public_key, const DeviceKeyRecord& record) {
    auto stored = record.public_key_bytes();
    if (!stored || !std::equal(stored->begin(), stored->end(), public_key.begin(), public_key.end())) {
      return std::unexpected(KeyFailure::Unrecoverable);
    }
    auto signature = key_signer->sign(record.sealed_key().bytes(), bytes_of(kKeyCheckLabel));
    if (!signature) return std::unexpected(signature.error());
    if (!p256::verifies(public_key, bytes_of(kKeyCheckLabel), *signature)) {
      return std::unexpected(KeyFailure::Unrecoverable);
    }
    return {};
  }

  // A new key and its record, not yet stored.
  Turned<DeviceKeyRecord> sealed() {
    if (!key_signer->is_available()) return std::unexpected(LocalFailure::deviceKeyUnavailable);
    auto key = key_signer->create();
    if (!key) return std::unexpected(mapped(key.error()));
    auto record =
        DeviceKeyRecord::make(std::vector<std::uint8_t>(key->sealed.bytes().begin(), key->sealed.bytes().end()),
                              key->public_key_x963, std::nullopt);
    if (!record || record->canonical_data().size() > kMaximumItemBytes) {
      discard(key->sealed);
      return std::unexpected(LocalFailure::signing);
    }
    if (auto checked = check(key->public_key_x963, *record); !checked) {
      discard(key->sealed);
      return std::unexpected(mapped(checked.error()));
    }
    return std::move(*record);
  }

  Turned<DeviceKeyRecord> created() {
    auto record = sealed();
    if (!record) return record;
    auto added = secure_store->add(record->canonical_data().bytes());
    if (added) return record;
    discard(record->sealed_key());
    // Another writer stored a record meanwhile: use that one.
    if (added.error() == SecureStoreFailure::Duplicate) return load(false);
    return std::unexpected(mapped(added.error()));
  }

  Turned<DeviceKeyRecord> load(bool create) {
    auto item = secure_store->load(kMaximumItemBytes);
    if (!item) return std::unexpected(mapped(item.error()));
    if (!item->has_value()) {
      if (create) return created();
      return std::unexpected(LocalFailure::signing);
    }
    auto record = read_record(**item);
    if (!record) return std::unexpected(LocalFailure::signing);
    auto restored = key_signer->restore(record->sealed_key().bytes());
    auto opened = restored ? check(*restored, *record) : std::unexpected(restored.error());
    if (opened) return std::move(*record);
    if (opened.error() != KeyFailure::Unrecoverable) return std::unexpected(mapped(opened.error()));
    // A lost key is not replaced while a policy is witnessed with it.
    if (record->policy_witness()) return std::unexpected(LocalFailure::signing);
    return replaced(*record);
  }

  // A new key in place of the record's lost one; the device id goes with it.
  Turned<DeviceKeyRecord> replaced(const DeviceKeyRecord& lost) {
    auto fresh = sealed();
    if (!fresh) return fresh;
    auto written = secure_store->replace(fresh->canonical_data().bytes());
    if (written) {
      discard(lost.sealed_key());
      return fresh;
    }
    discard(fresh->sealed_key());
    switch (written.error()) {
      case SecureStoreFailure::Locked:
        return std::unexpected(LocalFailure::deviceKeyLocked);
      case SecureStoreFailure::Missing: {
        auto recreated = created();
        if (recreated) discard(lost.sealed_key());
        return recreated;
      }
      default:
        return std::unexpected(LocalFailure::signing);
    }
  }

  Turned<void> finish_destroying() {
    if (!destroy_pending) return {};
    if (key_signer->discard_needs_blob()) {
      auto item = secure_store->load(kMaximumItemBytes);
      if (!item && item.error() == SecureStoreFailure::Locked) return std::unexpected(LocalFailure::deviceKeyLocked);
      if (item && item->has_value()) {
        if (auto record = read_record(**item)) {
          if (auto discarded = key_signer->discard(record->sealed_key().bytes()); !discarded) {
            return std::unexpected(mapped(discarded.error()));
          }
        }
      }
    }
    auto removed = secure_store->remove();
    if (!removed) return std::unexpected(mapped(removed.error()));
    destroy_pending = false;
    return {};
  }

  Turned<DeviceKeyRecord> current() {
    if (auto finished = finish_destroying(); !finished) return std::unexpected(finished.error());
    if (cached_record) return *cached_record;
    auto record = load(true);
    if (record) cached_record = *record;
    return record;
  }

  // The operations, each run as one turn.

  Turned<LocalDeviceIdentity> identity() {
    auto record = current();
    if (!record) return std::unexpected(record.error());
    return record->identity();
  }

  Turned<DeviceProofSignature> sign(const DeviceProofRequest& request) {
    auto record = current();
    if (!record) return std::unexpected(record.error());
    const bool names_this_device = std::visit(
        [&](const auto& subject) {
          if constexpr (std::is_same_v<std::decay_t<decltype(subject)>, DeviceKeyFingerprint>) {
            return subject == record->fingerprint();
          } else {
            return record->device_id() == subject;
          }
        },
        request.subject);
    if (!names_this_device) return std::unexpected(LocalFailure::signing);
    BlobSigner signer(*key_signer, record->sealed_key());
    auto signature = request.signature(signer);
    if (signature) return std::move(*signature);
    if (const auto* key_failure = std::get_if<KeyFailure>(&signature.error())) {
      // Load again next time, replacing the key where that is allowed.
      if (*key_failure == KeyFailure::Unrecoverable) cached_record.reset();
      return std::unexpected(mapped(*key_failure));
    }
    return std::unexpected(LocalFailure::signing);
  }

  Turned<void> record_enrollment(const DeviceId& device_id) {
    auto record = current();
    if (!record) return std::unexpected(record.error());
    if (record->device_id()) {
      if (*record->device_id() == device_id) return {};
      return std::unexpected(LocalFailure::signing);
    }
    auto enrolled = record->with_device_id(device_id);
    auto written = secure_store->replace(enrolled.canonical_data().bytes());
    if (!written) return std::unexpected(mapped(written.error()));
    cached_record = std::move(enrolled);
    return {};
  }

  Turned<void> destroy() {
    cached_record.reset();
    destroy_pending = true;
    return finish_destroying();
  }

  Turned<std::optional<DeviceId>> stored_device_id() {
    if (auto finished = finish_destroying(); !finished) return std::unexpected(finished.error());
    if (cached_record) return cached_record->device_id();
    auto item = secure_store->load(kMaximumItemBytes);
    if (!item) return std::unexpected(mapped(item.error()));
    if (!item->has_value()) return std::nullopt;
    auto record = read_record(**item);
    if (!record) return std::unexpected(LocalFailure::signing);
    return record->device_id();
  }

  Turned<std::optional<ApplicationPolicyWitness>> policy_witness() {
    if (auto finished = finish_destroying(); !finished) return std::unexpected(finished.error());
    auto item = secure_store->load(kMaximumItemBytes);
    if (!item) return std::unexpected(mapped(item.error()));
    if (!item->has_value()) {
      cached_record.reset();
      return std::nullopt;
    }
    auto record = load(false);
    if (!record) return std::unexpected(record.error());
    cached_record = *record;
    return record->policy_witness();
  }

  Turned<void> write_policy_witness(const ApplicationPolicyWitness& witness,
                                    const std::optional<ApplicationPolicyWitness>& expected) {
    if (auto finished = finish_destroying(); !finished) return std::unexpected(finished.error());
    auto record = load(false);
    if (!record) return std::unexpected(record.error());
    if (!record->device_id() || record->policy_witness() != expected) return std::unexpected(LocalFailure::signing);
    auto witnessed = record->with_policy_witness(witness);
    if (!witnessed) return std::unexpected(LocalFailure::signing);
    const protocol::Secret bytes = witnessed->canonical_data();
    if (bytes.size() > kMaximumItemBytes) return std::unexpected(LocalFailure::signing);
    auto written = secure_store->replace(bytes.bytes());
    auto read_back = written ? secure_store->load(kMaximumItemBytes) : std::unexpected(written.error());
    const bool same = read_back && read_back->has_value() && text_of(**read_back) == bytes.view();
    if (read_back && read_back->has_value()) protocol::wipe(**read_back);
    if (!same) {
      cached_record.reset();
      return std::unexpected(LocalFailure::signing);
    }
    cached_record = std::move(*witnessed);
    return {};
  }
};

namespace {

template <class T>
asio::awaitable<std::expected<T, ClientError>> turn_result(
    asio::awaitable<std::expected<Turned<T>, async::BlockingError>> joined) {
  auto outcome = co_await std::move(joined);
  if (!outcome) {
    // A turn that threw is a failed signing; one that never ran was abandoned.
    co_return std::unexpected(outcome.error() == async::BlockingError::Threw ? ClientError::local(LocalFailure::signing)
                                                                             : ClientError::cancelled());
  }
  if (!*outcome) co_return std::unexpected(ClientError::local(outcome->error()));
  if constexpr (std::is_void_v<T>) {
    co_return std::expected<void, ClientError>();
  } else {
    co_return std::move(**outcome);
  }
}

// Runs one operation as a turn on the blocking pool, holding the store's
// mutex for the whole operation, port calls included.
template <class T, class Operation>
asio::awaitable<std::expected<T, ClientError>> turn(const async::RuntimeHandle& runtime,
                                                    const std::shared_ptr<SealedDeviceKeyStore::Shared>& shared,
                                                    Operation operation) {
  auto job = [shared, operation = std::move(operation)]() mutable -> Turned<T> {
    std::lock_guard lock(shared->mutex);
    if (shared->poisoned) {
      shared->cached_record.reset();
      shared->poisoned = false;
    }
    try {
      return operation(*shared);
    } catch (...) {
      shared->poisoned = true;
      throw;
    }
  };
  return turn_result<T>(runtime.run_blocking(std::move(job)));
}

}  // namespace

SealedDeviceKeyStore::SealedDeviceKeyStore(std::shared_ptr<SecureStore> secure_store,
                                           std::shared_ptr<KeySigner> key_signer, async::RuntimeHandle runtime)
    : shared_(std::make_shared<Shared>()), runtime_(std::move(runtime)) {
  shared_->secure_store = std::move(secure_store);
  shared_->key_signer = std::move(key_signer);
}

asio::awaitable<std::expected<LocalDeviceIdentity, ClientError>> SealedDeviceKeyStore::identity() {
  return turn<LocalDeviceIdentity>(runtime_, shared_, [](Shared& state) { return state.identity(); });
}

asio::awaitable<std::expected<DeviceProofSignature, ClientError>> SealedDeviceKeyStore::sign(
    DeviceProofRequest request) {
  return turn<DeviceProofSignature>(runtime_, shared_,
                                    [request = std::move(request)](Shared& state) { return state.sign(request); });
}

asio::awaitable<std::expected<void, ClientError>> SealedDeviceKeyStore::record_enrollment(DeviceId device_id) {
  return turn<void>(runtime_, shared_,
                    [id = std::move(device_id)](Shared& state) { return state.record_enrollment(id); });
}

asio::awaitable<std::expected<void, ClientError>> SealedDeviceKeyStore::destroy() {
  return turn<void>(runtime_, shared_, [](Shared& state) { return state.destroy(); });
}

asio::awaitable<std::expected<std::optional<DeviceId>, ClientError>> SealedDeviceKeyStore::stored_device_id() {
  return turn<std::optional<DeviceId>>(runtime_, shared_, [](Shared& state) { return state.stored_device_id(); });
}

asio::awaitable<std::expected<std::optional<ApplicationPolicyWitness>, ClientError>>
SealedDeviceKeyStore::policy_witness() {
  return turn<std::optional<ApplicationPolicyWitness>>(runtime_, shared_,
                                                       [](Shared& state) { return state.policy_witness(); });
}

asio::awaitable<std::expected<void, ClientError>> SealedDeviceKeyStore::write_policy_witness(
    ApplicationPolicyWitness witness, std::optional<ApplicationPolicyWitness> expected) {
  return turn<void>(runtime_, shared_, [witness = std::move(witness), expected = std::move(expected)](Shared& state) {
    return state.write_policy_witness(witness, expected);
  });
}

}  // namespace velunor::client::identity

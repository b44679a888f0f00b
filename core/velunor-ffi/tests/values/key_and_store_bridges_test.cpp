// The key signer, secure store and backup exclusion bridges with the test as
// the shell: real C tables registered through the real registration exports,
// over the in-memory ports and a temporary directory, the shell's answers and
// failures written as the shell writes them.

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "velunor/async/spawned.hpp"
#include "sample_buffers.hpp"
#include "values/value_tables.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/client/cache/file_store.hpp"
#include "velunor/client/identity/device_key_record.hpp"
#include "velunor/client/identity/p256.hpp"
#include "velunor/client/identity/sealed_device_key_store.hpp"
#include "velunor/client/testing/in_memory_ports.hpp"
#include "velunor/ffi/generated/client_ports_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/ports/exclusion_bridge.hpp"
#include "velunor/ffi/ports/signer_bridge.hpp"
#include "velunor/ffi/ports/store_bridge.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/proof/message.hpp"
#include "velunor/protocol/proof/signature.hpp"

namespace velunor::ffi::ports {
namespace {

using testing::tag;
using testing::text_of;

namespace asio = boost::asio;
namespace gen = generated;
using client::identity::KeyFailure;
using client::identity::SecureStoreFailure;
using testing::Bytes;
using testing::received;
using testing::shell_buffer;
using testing::text_bytes;

// The key signer and secure store tables, over the in-memory ports.

client::testing::InMemoryKeySigner* signer = nullptr;
client::testing::InMemorySecureStore* store = nullptr;
// Status 2 for the next call of either table.
bool raise_next = false;
// Bytes added to the next load's item beyond what the store holds.
std::size_t load_surplus = 0;

Bytes field(std::span<const std::uint8_t> bytes) {
  auto out = tag(static_cast<std::int32_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}
// A serialised byte string as the core sends it: its length, then the bytes.
Bytes unfield(CoreBuffer buffer) {
  auto bytes = received(buffer);
  return Bytes(bytes.begin() + 4, bytes.end());
}

template <typename Failure, typename T>
void answer(const std::expected<T, Failure>& outcome, CoreCallStatus* status, auto write) {
  if (raise_next) {
    raise_next = false;
    status->code = 2;
    status->error_buf = shell_buffer(text_bytes("the shell's own failure"));
    return;
  }
  if (!outcome) {
    status->code = 1;
    status->error_buf = shell_buffer(tag(static_cast<std::int32_t>(outcome.error()) + 1));
    return;
  }
  if constexpr (std::is_void_v<T>) {
    write(0);
  } else {
    write(*outcome);
  }
}

const KeySignerCallbackTable signer_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, std::int8_t* result, CoreCallStatus*) { *result = signer->is_available() ? 1 : 0; },
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus* status) {
      answer(signer->create(), status, [&](const client::identity::SealedKey& key) {
        auto bytes = field(key.sealed.bytes());
        const auto public_key = field(key.public_key_x963);
        bytes.insert(bytes.end(), public_key.begin(), public_key.end());
        *result = shell_buffer(bytes);
      });
    },
    [](std::uint64_t, CoreBuffer sealed, CoreBuffer* result, CoreCallStatus* status) {
      answer(signer->restore(unfield(sealed)), status, [&](const auto& key) { *result = shell_buffer(field(key)); });
    },
    [](std::uint64_t, CoreBuffer sealed, CoreBuffer message, CoreBuffer* result, CoreCallStatus* status) {
      const auto blob = unfield(sealed);
      answer(signer->sign(blob, unfield(message)), status,
             [&](const auto& signature) { *result = shell_buffer(field(signature)); });
    },
    [](std::uint64_t, CoreBuffer sealed, std::int8_t*, CoreCallStatus* status) {
      answer(signer->discard(unfield(sealed)), status, [](auto) {});
    },
    [](std::uint64_t, std::int8_t* result, CoreCallStatus*) { *result = signer->discard_needs_blob() ? 1 : 0; },
};

const SecureStoreCallbackTable store_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, std::uint32_t maximum, CoreBuffer* result, CoreCallStatus* status) {
      answer(store->load(maximum), status, [&](const std::optional<std::vector<std::uint8_t>>& item) {
        if (!item) {
          *result = shell_buffer({0});
          return;
        }
        auto bytes = *item;
        bytes.resize(bytes.size() + load_surplus, 0xEE);
        Bytes out{1};
        const auto written = field(bytes);
        out.insert(out.end(), written.begin(), written.end());
        *result = shell_buffer(out);
      });
    },
    [](std::uint64_t, CoreBuffer bytes, std::int8_t*, CoreCallStatus* status) {
      answer(store->add(unfield(bytes)), status, [](auto) {});
    },
    [](std::uint64_t, CoreBuffer bytes, std::int8_t*, CoreCallStatus* status) {
      answer(store->replace(unfield(bytes)), status, [](auto) {});
    },
    [](std::uint64_t, std::int8_t*, CoreCallStatus* status) { answer(store->remove(), status, [](auto) {}); },
};

class KeyAndStoreBridges : public ::testing::Test {
 protected:
  void SetUp() override {
    signer = &signer_port_;
    store = &store_port_;
    raise_next = false;
    load_surplus = 0;
    velunor_ffi_fn_init_callback_vtable_keysigner(&signer_table);
    velunor_ffi_fn_init_callback_vtable_securestore(&store_table);
  }
  void TearDown() override {
    signer = nullptr;
    store = nullptr;
  }

  client::testing::CallLog log_ = std::make_shared<std::vector<std::string>>();
  client::testing::InMemoryKeySigner signer_port_{log_};
  client::testing::InMemorySecureStore store_port_{log_};
  SignerBridge signer_bridge_{Converter<std::shared_ptr<gen::KeySigner>>::lift(3)};
  StoreBridge store_bridge_{Converter<std::shared_ptr<gen::SecureStore>>::lift(5)};
};

TEST_F(KeyAndStoreBridges, KeySignerAnswersAndFailuresPassThrough) {
  const auto made = signer_bridge_.create();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->public_key_x963.size(), 65u);
  EXPECT_EQ(signer_bridge_.restore(made->sealed.bytes()), made->public_key_x963);
  const Bytes message{1, 2, 3};
  const auto signature = signer_bridge_.sign(made->sealed.bytes(), message);
  ASSERT_TRUE(signature);
  EXPECT_EQ(signature->size(), 64u);
  EXPECT_TRUE(signer_bridge_.is_available());

  for (const auto failure :
       {KeyFailure::Unavailable, KeyFailure::Locked, KeyFailure::Unrecoverable, KeyFailure::Failed}) {
    SCOPED_TRACE(name(failure));
    for (const char* operation : {"create", "restore", "sign", "discard"}) signer_port_.fail_next(operation, failure);
    EXPECT_EQ(signer_bridge_.create().error(), failure);
    EXPECT_EQ(signer_bridge_.restore(made->sealed.bytes()).error(), failure);
    EXPECT_EQ(signer_bridge_.sign(made->sealed.bytes(), message).error(), failure);
    EXPECT_EQ(signer_bridge_.discard(made->sealed.bytes()).error(), failure);
  }
  raise_next = true;
  EXPECT_EQ(signer_bridge_.sign(made->sealed.bytes(), message).error(), KeyFailure::Failed)
      << "a failure the shell raised outside the declared ones";
  EXPECT_TRUE(signer_bridge_.discard(made->sealed.bytes()));
}

TEST_F(KeyAndStoreBridges, SecureStoreAnswersAndFailuresPassThroughAndAnItemOverTheMaximumIsRefused) {
  using Loaded = std::expected<std::optional<std::vector<std::uint8_t>>, SecureStoreFailure>;
  EXPECT_EQ(store_bridge_.load(16), Loaded{std::nullopt});
  ASSERT_TRUE(store_bridge_.add(text_bytes("sealed")));
  EXPECT_EQ(store_bridge_.load(16), Loaded{text_bytes("sealed")});
  ASSERT_TRUE(store_bridge_.replace(text_bytes("0123456789abcdef")));

  struct Row {
    const char* what;
    std::size_t surplus;
    std::uint32_t maximum;
    Loaded expected;
  };
  const std::vector<Row> rows{
      {"exactly the maximum", 0, 16, Loaded{text_bytes("0123456789abcdef")}},
      {"one byte over, from the shell", 1, 16, Loaded{std::unexpected(SecureStoreFailure::TooLarge)}},
      {"one byte over the maximum asked", 0, 15, Loaded{std::unexpected(SecureStoreFailure::TooLarge)}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    load_surplus = row.surplus;
    EXPECT_EQ(store_bridge_.load(row.maximum), row.expected);
  }
  load_surplus = 0;

  for (const auto failure : {SecureStoreFailure::Locked, SecureStoreFailure::Ambiguous, SecureStoreFailure::Duplicate,
                             SecureStoreFailure::Missing, SecureStoreFailure::TooLarge, SecureStoreFailure::Storage}) {
    SCOPED_TRACE(name(failure));
    for (const char* operation : {"load", "add", "replace", "remove"}) store_port_.fail_next(operation, failure);
    EXPECT_EQ(store_bridge_.load(64).error(), failure);
    EXPECT_EQ(store_bridge_.add(Bytes{1}).error(), failure);
    EXPECT_EQ(store_bridge_.replace(Bytes{1}).error(), failure);
    EXPECT_EQ(store_bridge_.remove().error(), failure);
  }
  raise_next = true;
  EXPECT_EQ(store_bridge_.remove().error(), SecureStoreFailure::Storage);
  EXPECT_TRUE(store_bridge_.remove());
  EXPECT_EQ(store_bridge_.load(64), Loaded{std::nullopt});
}

TEST_F(KeyAndStoreBridges, TheDeviceKeyStoreWorksThroughTheBridgesAndItsSignaturesVerify) {
  using Calls = std::vector<std::string>;
  auto runtime = *async::CoreRuntime::with_workers(1, "bridge-tests");
  auto run = [&]<typename T>(asio::awaitable<T> task) {
    return async::awaited_on(runtime->handle().executor(), std::move(task));
  };
  auto key_store = [&] {
    return std::make_shared<client::identity::SealedDeviceKeyStore>(
        std::make_shared<StoreBridge>(Converter<std::shared_ptr<gen::SecureStore>>::lift(5)),
        std::make_shared<SignerBridge>(Converter<std::shared_ptr<gen::KeySigner>>::lift(3)), runtime->handle());
  };
  const auto keys = key_store();
  const auto first = run(keys->identity());
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*log_, (Calls{"SecureStore::load", "KeySigner::is_available", "KeySigner::create", "KeySigner::sign",
                          "SecureStore::add"}));
  log_->clear();
  ASSERT_TRUE(run(keys->identity()).has_value());
  EXPECT_EQ(*log_, Calls{});
  ASSERT_TRUE(run(key_store()->identity()).has_value());
  EXPECT_EQ(*log_, (Calls{"SecureStore::load", "KeySigner::restore", "KeySigner::sign"}));

  const auto nonce = *protocol::generated::DeviceProofNonce::make(protocol::runtime::NativeText::from_text(
      protocol::json::canonical::base64url_encode(std::vector<std::uint8_t>(16, 0x5a))));
  const protocol::proof::DeviceProofRequest request{
      first->fingerprint,        "POST", "/v1/devices", "", protocol::Secret("{}"),
      protocol::Secret("token"), nonce,  1'700'000'000};
  const auto signature = run(keys->sign(request));
  ASSERT_TRUE(signature.has_value()) << signature.error();
  const auto message = *request.canonical_message();
  const auto point = *client::identity::DeviceKeyRecord::decode(store_port_.text())->public_key_bytes();
  EXPECT_TRUE(client::identity::p256::verifies(
      point, std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()),
      *protocol::proof::signature::p1363_bytes(*signature)));
  runtime->shutdown_and_join();
}

// --- The backup exclusion table over a temporary directory.

struct ExclusionShell {
  bool refuse = false;
  std::vector<std::string> directories;
};
ExclusionShell* exclusion_shell = nullptr;

const BackupExclusionCallbackTable exclusion_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, CoreBuffer directory, std::int8_t* result, CoreCallStatus*) {
      const auto path = text_of(directory);
      exclusion_shell->directories.push_back(path);
      *result = (!exclusion_shell->refuse && std::filesystem::is_directory(path)) ? 1 : 0;
    },
};

TEST(ExclusionBridgeTest, TheSnapshotStoreSeesARefusalAsItsStorageFailure) {
  ExclusionShell state;
  exclusion_shell = &state;
  velunor_ffi_fn_init_callback_vtable_backupexclusion(&exclusion_table);
  const auto root = std::filesystem::temp_directory_path() /
                    ("velunor-exclusion-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                     std::to_string(reinterpret_cast<std::uintptr_t>(&state)));
  std::filesystem::create_directories(root);
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "refused" : "excluded");
    state.refuse = refuse;
    auto made = client::cache::FileSnapshotStore::make(
        root, "com.velunor.tests",
        std::make_shared<ExclusionBridge>(Converter<std::shared_ptr<gen::BackupExclusion>>::lift(7)));
    ASSERT_TRUE(made);
    const auto saved = (*made)->save("{}");
    if (refuse) {
      EXPECT_EQ(saved, std::unexpected(client::cache::SnapshotStoreFailure::Storage));
    } else {
      EXPECT_TRUE(saved);
    }
    ASSERT_FALSE(state.directories.empty());
    EXPECT_EQ(state.directories.back(), (*made)->directory().string());
  }
  std::filesystem::remove_all(root);
  exclusion_shell = nullptr;
}

}  // namespace
}  // namespace velunor::ffi::ports

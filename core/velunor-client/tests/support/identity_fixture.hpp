#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lasting_runtime.hpp"
#include "velunor/async/spawned.hpp"
#include "velunor/client/testing/in_memory_ports.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/client/config/client_configuration.hpp"
#include "velunor/client/identity/sealed_device_key_store.hpp"
#include "velunor/protocol/json/canonical.hpp"

namespace velunor::client::testing {

// A sealed store over in-memory ports that share one call log, on a real
// core runtime.
struct IdentityHarness {
  // One runtime for the whole test binary, joined only when the tests have
  // ended: its blocking threads hold OpenSSL's per-thread state, which a
  // runtime shut down at the end of each test would leave to threads still
  // exiting when the process ends.
  static std::shared_ptr<async::CoreRuntime> shared_runtime() {
    static const auto& runtime = lasting_runtime(1, "velunor-core");
    return runtime;
  }

  CallLog log = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<InMemoryKeySigner> signer = std::make_shared<InMemoryKeySigner>(log);
  std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>(log);
  std::shared_ptr<async::CoreRuntime> runtime = shared_runtime();
  std::shared_ptr<identity::SealedDeviceKeyStore> store = fresh_store();

  // Another store over the same ports, with nothing cached.
  std::shared_ptr<identity::SealedDeviceKeyStore> fresh_store() const {
    return std::make_shared<identity::SealedDeviceKeyStore>(secure, signer, runtime->handle());
  }

  template <class T>
  T run(boost::asio::awaitable<T> task) {
    std::optional<T> result;
    async::spawned(runtime->handle().executor(), async::kept_in(result, std::move(task))).get();
    return std::move(*result);
  }

  // The calls since the last look.
  std::vector<std::string> calls() {
    auto seen = *log;
    log->clear();
    return seen;
  }

  static protocol::generated::DeviceId device_id(char last = 'c') {
    return *protocol::generated::DeviceId::make(
        protocol::runtime::NativeText::from_text(std::string("0b7e6d4c-3a21-4f5e-9d8c-7b6a5f4e3d2") + last));
  }

  // A client configuration for the test API origin, with every default.
  static config::ClientConfiguration configuration() {
    return config::ClientConfiguration{
        .origin = *config::ApiOrigin::https("https://api.velunor.test"),
        .agent_version = *protocol::generated::AgentVersion::make(protocol::runtime::NativeText::from_text("1.2.3")),
    };
  }

  static protocol::generated::DeviceProofNonce nonce() {
    const std::vector<std::uint8_t> bytes(16, 0x5a);
    return *protocol::generated::DeviceProofNonce::make(
        protocol::runtime::NativeText::from_text(protocol::json::canonical::base64url_encode(bytes)));
  }
};

struct IdentityFixture : ::testing::Test, IdentityHarness {};

}  // namespace velunor::client::testing

#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/audio/testing/fake_microphone.hpp"
#include "velunor/client/live/dictation_client.hpp"
#include "velunor/client/testing/loopback_dictation_client.hpp"
#include "velunor/client/testing/test_certificate_authority.hpp"
#include "velunor/client/testing/test_websocket_server.hpp"
#include "velunor/session/ports/observer.hpp"
#include "velunor/session/ports/platform.hpp"
#include "velunor/session/session/handle.hpp"
#include "velunor/session/testing/fake_inputs.hpp"
#include "velunor/session/testing/in_memory_executor.hpp"
#include "velunor/session/testing/in_memory_field.hpp"
#include "velunor/session/testing/test_dictation_server.hpp"

namespace velunor::session::testing {

// A dictation session built from the real core pieces with the real live
// client, against the scripted dictation peer on loopback (TLS with a
// certificate authority made here, trusted by this rig alone, or plain):
// the fake microphone, an in-memory field with "Hello " and the caret at
// its end, its direct-write executor, the scripted server as the account.
// Programs drive it; tests use their own harness, or watch its channels
// through a connector of theirs (`wrap`) and its uplinks (`uplinks`).
class LiveDictationRig {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  LiveDictationRig(bool tls, std::shared_ptr<async::ClientClock> clock,
                   std::shared_ptr<ports::SessionObserver> observer, const client::testing::ConnectorWrap& wrap = {},
                   std::shared_ptr<ports::UplinkWatch> uplinks = nullptr);
  ~LiveDictationRig();
  LiveDictationRig(const LiveDictationRig&) = delete;
  LiveDictationRig& operator=(const LiveDictationRig&) = delete;

  std::shared_ptr<async::CoreRuntime> runtime;
  std::shared_ptr<async::ClientClock> clock;
  client::testing::TestCertificateAuthority ca;
  client::testing::TestWebSocketServer peer;
  std::optional<client::live::DictationClient> client;
  std::shared_ptr<audio::testing::FakePermission> permission = std::make_shared<audio::testing::FakePermission>();
  std::shared_ptr<audio::testing::FakeMicrophone> microphone = std::make_shared<audio::testing::FakeMicrophone>();
  std::shared_ptr<audio::testing::FakeCaptureClock> capture_clock =
      std::make_shared<audio::testing::FakeCaptureClock>();
  std::shared_ptr<FakeInputs> inputs = std::make_shared<FakeInputs>();
  std::shared_ptr<InMemoryField> field;
  std::shared_ptr<InMemoryExecutor> executor;
  std::shared_ptr<TestDictationServer> account = TestDictationServer::make();
  std::optional<VelunorSession> session;

  // Waits for the executor's next answer after `count` answers in all (a
  // minute at most) and gives the steady-clock instant it came at.
  std::optional<Instant> await_execution(std::size_t count);

 private:
  class StampedInserter;
  std::shared_ptr<StampedInserter> stamped_;
};

}  // namespace velunor::session::testing

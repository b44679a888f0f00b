#pragma once

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/duration.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/wall_clock.hpp"
#include "velunor/client/cache/file_store.hpp"
#include "velunor/client/config/client_configuration.hpp"
#include "velunor/client/credentials/device_credentials.hpp"
#include "velunor/client/dictation_traces/queue.hpp"
#include "velunor/client/http/http_transport.hpp"
#include "velunor/client/identity/device_key_store.hpp"
#include "velunor/client/identity/sealed_device_key_store.hpp"
#include "velunor/client/ports/proof_freshness.hpp"
#include "velunor/client/reliability/queue.hpp"
#include "velunor/client/signer/identity_provider.hpp"
#include "velunor/ffi/generated/core_config.hpp"
#include "velunor/ffi/generated/execution_observation.hpp"
#include "velunor/ffi/generated/session_ports.hpp"
#include "velunor/session/reliability/recorder.hpp"

namespace velunor::ffi::reliability {

// What the uploads are built from: the core's client configuration and
// ports, shared with the rest of the client.
struct ReliabilityClient {
  async::RuntimeHandle runtime;
  client::config::ClientConfiguration configuration;
  std::shared_ptr<client::signer::IdentityProvider> identity;
  std::shared_ptr<client::identity::SealedDeviceKeyStore> key_store;
  std::shared_ptr<const client::http::HttpTransport> transport;
  std::shared_ptr<client::ports::ProofFreshness> proof_time;
  std::shared_ptr<async::ClientClock> clock;
  std::shared_ptr<async::WallClock> wall;
  client::credentials::DeviceCredentials credentials;
};

// Where the upload queues keep their files: under the application-support
// directory, in the bundle-named directory. Without a directory, or where no
// file store can be laid out, they live in memory.
struct ReliabilityPlace {
  std::optional<std::string> application_support_directory;
  std::string bundle_identifier;
  std::shared_ptr<client::cache::BackupExclusion> backup_exclusion;
};

// Reliability diagnostics inside the core: the recorder, the reliability
// event queue and the dictation-trace queue behind their inboxes, and the
// device scope the reports are made under. The session's events reach it
// through the core's fan-out; the shell reaches it as a boundary object for
// what only the shell sees, the switch and the flush. Every method may be
// called from any thread.
class CoreReliability {
 public:
  // Both queues together get this long to flush, at shutdown and on request.
  static constexpr async::Duration kFlushBudget = async::Duration::from_millis(250);

  struct Parts {
    session::reliability::ReliabilityRecorder recorder;
    std::shared_ptr<client::reliability::queue::ReliabilityQueueInbox> queue;
    std::shared_ptr<client::dictation_traces::queue::DictationTraceInbox> traces;
    std::shared_ptr<client::identity::DeviceRecordReading> device_records;
    async::RuntimeHandle runtime;
    // The flush budget is spent on this clock.
    std::shared_ptr<const async::ClientClock> clock;
    // Held for the life of the core; nothing asks it anything yet.
    std::optional<std::shared_ptr<generated::ReliabilityDetail>> detail;
  };

  using Assembled = std::expected<std::optional<std::shared_ptr<CoreReliability>>, generated::CoreStartError>;

  // Builds the handle from the shell's setup and starts its queues: none when
  // the setup's version or build cannot be reported, Configuration when a
  // control client for the uploads cannot be built. Asks the shell once
  // whether diagnostics are on, then refreshes the device scope.
  static Assembled assemble(const ReliabilityClient& client, const ReliabilityPlace& place,
                            generated::ReliabilitySetup setup);

  explicit CoreReliability(Parts parts) : parts_(std::move(parts)) {}
  CoreReliability(const CoreReliability&) = delete;
  CoreReliability& operator=(const CoreReliability&) = delete;

  // The boundary's methods.
  // Forgets everything pending; with `unscoped` also the scoped device, and a
  // scope refresh already under way then applies nothing.
  void clear(bool unscoped);
  // Waits on the calling thread for the event queue, then the trace queue,
  // within one budget; true only when both took every command.
  bool flush();
  std::uint64_t generation() const;
  void hotkey_status(const session::reliability::HotkeyStatusRecord& report);
  void observed(generated::ExecutionObservation observation);
  void privacy_seen_changed();
  // Reads the stored device id on the runtime and scopes the reports to it,
  // unless the scope was reset meanwhile; a failed read changes nothing.
  void refresh_scope();
  std::optional<std::string> scoped_device() const;
  // Off forgets what is pending and keeps the scoped device.
  void switched(bool on);

  // The core's fan-out of session events.
  void progressed(const session::reliability::DictationAttemptProgress& progress);
  // An attempt end that no screen reported.
  void ended(session::reliability::DictationAttemptEnd end);
  // The account is gone or must sign in again: the device scope is reset
  // before anything else happens to it.
  void account_reset();
  // Both queues hold their uploads while a dictation runs.
  void busy(bool busy);

  // The core's shutdown step: the flush runs on the blocking pool and is
  // waited for at most the flush budget by the clock; a job still running
  // then is not interrupted.
  static boost::asio::awaitable<void> flushed_at_shutdown(std::shared_ptr<CoreReliability> reliability);

  const Parts& parts() const noexcept { return parts_; }

 private:
  Parts parts_;
  std::shared_ptr<std::atomic<std::uint64_t>> scope_epoch_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace velunor::ffi::reliability

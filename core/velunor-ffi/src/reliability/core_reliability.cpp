// Reliability diagnostics inside the core: assembled once from the shell's
// setup, fed by the session's events and the shell's reports, flushed at
// shutdown.
// GCC 12 pairs Asio's coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "velunor/ffi/reliability/core_reliability.hpp"

#include <utility>

#include "velunor/async/timeout.hpp"
#include "velunor/client/dictation_traces/trace_client.hpp"
#include "velunor/client/reliability/event_client.hpp"
#include "velunor/client/reliability/file_store.hpp"
#include "velunor/ffi/values/execution_observation.hpp"

namespace velunor::ffi::reliability {

namespace {

namespace asio = boost::asio;
namespace rq = client::reliability::queue;
namespace tq = client::dictation_traces::queue;
namespace store = client::reliability::store;
using session::reliability::ReliabilityClientFacts;
using session::reliability::ReliabilityRecorder;

using Made = std::expected<std::shared_ptr<store::ReliabilityQueueStore>, client::error::ClientError>;

// The file store when it can be laid out, else one in memory: diagnostics
// then last until the process ends.
std::shared_ptr<store::ReliabilityQueueStore> kept_in(const ReliabilityPlace& place,
                                                      Made (*file)(std::string_view, std::string_view,
                                                                   std::shared_ptr<client::cache::BackupExclusion>)) {
  if (place.application_support_directory) {
    auto made = file(*place.application_support_directory, place.bundle_identifier, place.backup_exclusion);
    if (made) return std::move(*made);
  }
  return std::make_shared<store::MemoryReliabilityQueueStore>();
}

Made reliability_files(std::string_view root, std::string_view name,
                       std::shared_ptr<client::cache::BackupExclusion> exclusion) {
  auto made = store::FileReliabilityQueueStore::make(root, name, std::move(exclusion));
  if (!made) return std::unexpected(std::move(made.error()));
  return std::shared_ptr<store::ReliabilityQueueStore>(std::move(*made));
}

Made trace_files(std::string_view root, std::string_view name,
                 std::shared_ptr<client::cache::BackupExclusion> exclusion) {
  auto made = store::FileDictationTraceStore::store(root, name, std::move(exclusion));
  if (!made) return std::unexpected(std::move(made.error()));
  return std::shared_ptr<store::ReliabilityQueueStore>(std::move(*made));
}

// An upload client of its own, over the core's configuration and ports.
std::optional<std::shared_ptr<const client::control::ControlClient>> upload_control(const ReliabilityClient& client) {
  auto made = client::control::ControlClient::make(client.configuration, client.identity, client.key_store,
                                                   client.transport, client.proof_time, client.clock);
  if (!made) return std::nullopt;
  return std::make_shared<const client::control::ControlClient>(std::move(*made));
}

asio::awaitable<void> refreshed(ReliabilityRecorder recorder,
                                std::shared_ptr<client::identity::DeviceRecordReading> records,
                                std::shared_ptr<std::atomic<std::uint64_t>> epoch, std::uint64_t started_at) {
  auto reading = records->stored_device_id();
  auto stored = co_await std::move(reading);
  if (!stored) co_return;
  // A reset of the scope or a later read, begun since this read began, wins
  // over what this one read.
  if (epoch->load() != started_at) co_return;
  std::optional<std::string> device;
  if (*stored) device = (*stored)->text();
  recorder.device_scope(std::move(device));
  recorder.privacy_seen_changed();
}

}  // namespace

CoreReliability::Assembled CoreReliability::assemble(const ReliabilityClient& client, const ReliabilityPlace& place,
                                                     generated::ReliabilitySetup setup) {
  // Facts that cannot be reported: the core runs without diagnostics.
  auto facts = ReliabilityClientFacts::of(setup.short_version, setup.build, setup.channel, setup.os_major);
  if (!facts) return std::nullopt;

  auto inputs = setup.inputs;
  const auto enabled = [inputs] { return inputs->enabled(); };
  const auto privacy_seen = [inputs] { return inputs->privacy_seen(); };

  // The event uploads, over a control client of their own.
  auto event_control = upload_control(client);
  if (!event_control) return std::unexpected(generated::CoreStartError::Configuration);
  auto events = std::make_shared<client::reliability::ReliabilityEventClient>(*event_control, client.credentials);

  // The event queue, started behind its inbox.
  auto queue_facts = rq::ReliabilityQueueFacts::make(std::string(facts->client_version.text()), facts->client_build,
                                                     facts->channel, facts->os_major);
  auto queue = std::make_shared<rq::ReliabilityQueueInbox>(
      rq::ReliabilityQueue::builder(kept_in(place, &reliability_files), std::move(events), client.clock, client.wall,
                                    std::move(queue_facts))
          .with_consent(enabled)
          .build(client.runtime),
      client.runtime);

  // The recorder over it.
  auto recorder = ReliabilityRecorder::make(*facts, queue, enabled, privacy_seen, client.wall);
  // The desktop shell reports every write it executes, so an attempt that
  // planned one waits for that report.
  recorder.set_execution_observed(true);

  // The trace queue, with a control client of its own.
  auto trace_control = upload_control(client);
  if (!trace_control) return std::unexpected(generated::CoreStartError::Configuration);
  auto trace_client =
      std::make_shared<client::dictation_traces::DictationTraceClient>(*trace_control, client.credentials);
  auto traces = std::make_shared<tq::DictationTraceInbox>(
      tq::DictationTraceQueue::builder(kept_in(place, &trace_files), std::move(trace_client), client.clock, client.wall)
          .with_consent(enabled)
          .build(client.runtime),
      client.runtime);
  recorder.set_traces(traces, client.clock);

  auto reliability = std::make_shared<CoreReliability>(Parts{
      .recorder = recorder,
      .queue = std::move(queue),
      .traces = std::move(traces),
      .device_records = client.key_store,
      .runtime = client.runtime,
      .clock = client.clock,
      .detail = std::move(setup.detail),
  });
  // Loading the trace file starts no upload by itself: the queue is told
  // that diagnostics are on.
  if (inputs->enabled()) {
    reliability->parts_.traces->submit(tq::DictationTraceCommand::SwitchedOn{});
  } else {
    reliability->parts_.recorder.clear(false);
  }
  reliability->refresh_scope();
  return reliability;
}

void CoreReliability::clear(bool unscoped) {
  if (unscoped) scope_epoch_->fetch_add(1);
  parts_.recorder.clear(unscoped);
}

bool CoreReliability::flush() {
  const auto deadline = parts_.clock->now().saturating_add(kFlushBudget);
  const bool events = parts_.queue->flush(parts_.clock, deadline);
  // The trace queue gets what remains of the same budget.
  const bool traces = parts_.traces->flush(parts_.clock, deadline);
  return events && traces;
}

std::uint64_t CoreReliability::generation() const { return parts_.recorder.generation(); }

void CoreReliability::hotkey_status(const session::reliability::HotkeyStatusRecord& report) {
  parts_.recorder.hotkey_status(report);
}

void CoreReliability::observed(generated::ExecutionObservation observation) {
  parts_.recorder.observed(values::observation_of(std::move(observation)));
}

void CoreReliability::privacy_seen_changed() { parts_.recorder.privacy_seen_changed(); }

void CoreReliability::refresh_scope() {
  // Each read starts an epoch of its own, so a read that ends after a later
  // one began (the one at assembly, say, before the device was enrolled)
  // cannot put its older answer over the newer one.
  const auto started_at = scope_epoch_->fetch_add(1) + 1;
  // Detached: the read ends with the runtime at the latest.
  (void)parts_.runtime.spawn(refreshed(parts_.recorder, parts_.device_records, scope_epoch_, started_at));
}

std::optional<std::string> CoreReliability::scoped_device() const { return parts_.recorder.scoped_device(); }

void CoreReliability::switched(bool on) {
  if (on) {
    parts_.recorder.switched_on();
  } else {
    parts_.recorder.clear(false);
  }
}

void CoreReliability::progressed(const session::reliability::DictationAttemptProgress& progress) {
  parts_.recorder.progressed(progress);
}

void CoreReliability::ended(session::reliability::DictationAttemptEnd end) {
  parts_.recorder.ended(std::move(end), session::reliability::ReliabilityWarningReport{});
}

void CoreReliability::account_reset() { clear(true); }

void CoreReliability::busy(bool busy) {
  parts_.queue->submit(rq::ReliabilityQueueCommand::Busy{busy});
  parts_.traces->submit(tq::DictationTraceCommand::Busy{busy});
}

asio::awaitable<void> CoreReliability::flushed_at_shutdown(std::shared_ptr<CoreReliability> reliability) {
  const auto clock = reliability->parts_.clock;
  auto job = reliability->parts_.runtime.spawn_blocking([reliability] { return reliability->flush(); });
  auto joined = std::move(job).join();
  auto outcome = co_await async::timeout(*clock, kFlushBudget, std::move(joined));
  // A job that has not started never will; one already flushing runs on to
  // its own deadline.
  if (!outcome) job.abort();
}

}  // namespace velunor::ffi::reliability

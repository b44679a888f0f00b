#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velunor/async/wall_clock.hpp"
#include "velunor/session/reliability/attempt_end.hpp"
#include "velunor/session/reliability/client_facts.hpp"
#include "velunor/session/reliability/hotkey_status.hpp"
#include "velunor/session/reliability/joiner.hpp"
#include "velunor/session/reliability/observation.hpp"
#include "velunor/session/reliability/warning_report.hpp"

namespace velunor::async {
class ClientClock;
}
namespace velunor::client::reliability::queue {
class ReliabilityQueueSubmitting;
}
namespace velunor::client::dictation_traces::queue {
class DictationTraceSubmitting;
}

namespace velunor::session::reliability {

// Where dictation activity becomes reliability diagnostics: attempt
// progress, attempt ends, the shell's observations of writes and the hold
// key's status arrive from several threads and leave as commands for the
// reliability queue and the dictation-trace queue. It decides what is
// reported, under which device and scope generation, and what waits for the
// privacy notice; it never touches the network or the disk.
//
// Whether diagnostics are on and whether the privacy notice was seen are
// asked of the shell only outside every lock (when the recorder is made and
// at the start of `switched_on`, `clear`, `privacy_seen_changed` and
// `device_scope`), since the shell may wait for a thread that waits for this
// recorder; every other step reads the answers kept from then. Commands are
// handed to the queues after the state lock is released.
class ReliabilityRecorder {
 public:
  using Check = std::function<bool()>;
  static constexpr std::size_t kPendingLimit = 8;

  static ReliabilityRecorder make(ReliabilityClientFacts facts,
                                  std::shared_ptr<client::reliability::queue::ReliabilityQueueSubmitting> queue,
                                  Check enabled, Check privacy_seen,
                                  std::shared_ptr<const async::WallClock> wall_clock);
  static ReliabilityRecorder with(ReliabilityClientFacts facts,
                                  std::shared_ptr<client::reliability::queue::ReliabilityQueueSubmitting> queue,
                                  Check enabled, Check privacy_seen, std::shared_ptr<const async::WallClock> wall_clock,
                                  ReliabilityEventIdSource ids, std::size_t pending_limit);

  // Installs the dictation-trace queue and the clock of the attempts'
  // latency marks, replacing any earlier one.
  void set_traces(std::shared_ptr<client::dictation_traces::queue::DictationTraceSubmitting> traces,
                  std::shared_ptr<const async::ClientClock> trace_clock);
  // Whether an attempt that ran a write waits for the write's observation.
  void set_execution_observed(bool observed);

  void progressed(const DictationAttemptProgress& progress);
  void ended(DictationAttemptEnd end, ReliabilityWarningReport warning);
  void observed(ExecutionObservation observation);
  void hotkey_status(const HotkeyStatusRecord& status);
  // The enrolled device the reports belong to; none after sign-out or when
  // no device is enrolled.
  void device_scope(std::optional<std::string> device);
  void privacy_seen_changed();
  void switched_on();
  // Forgets everything pending; with forget_device also the device.
  void clear(bool forget_device);

  std::uint64_t generation() const;
  std::optional<std::string> scoped_device() const;

  struct Inner;

 private:
  explicit ReliabilityRecorder(std::shared_ptr<Inner> inner) noexcept : inner_(std::move(inner)) {}
  std::shared_ptr<Inner> inner_;
};

}  // namespace velunor::session::reliability

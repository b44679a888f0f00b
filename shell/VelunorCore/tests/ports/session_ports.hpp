#pragma once

// The shell's session ports of the test tree: a microphone that plays PCM
// from its own thread, one focused text area, an inserter that answers from
// a thread of its own after it returned, a hold key the test presses, a
// pasteboard in memory, and an observer that records the core's events.
// Each answers as the test scripts it and records its calls with their
// threads.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/audio_ports_objects.hpp"
#include "VelunorCore/generated/core_events_objects.hpp"
#include "VelunorCore/generated/core_config_objects.hpp"
#include "VelunorCore/generated/practice.hpp"
#include "VelunorCore/generated/session_ports_objects.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"
#include "ports/told_changes.hpp"

namespace VelunorPlatform {
class MainQueue;
}  // namespace VelunorPlatform

namespace VelunorCore::testing {

// Plays `buffers` buffers of a tone into each opened input, or what the
// test scripts, from a thread of its own; then waits for the close, which
// signals its drain once the player is done.
class PcmMicrophone final : public MicCapture {
 public:
  // What the device thread does with the sink of one open.
  using Player = std::function<void(const std::shared_ptr<CaptureSink>&)>;

  explicit PcmMicrophone(int buffers = 5) : buffers_(buffers) {}
  ~PcmMicrophone() override;

  void play(Player player);
  // The sink of the latest scripted open.
  std::shared_ptr<CaptureSink> lastSink() const;

  std::optional<AudioCaptureFailure> prepare(const std::string& input) override;
  bool isPrepared(const std::string& input) override;
  std::optional<AudioCaptureFailure> openInput(const std::string& input,
                                               const std::shared_ptr<CaptureSink>& sink) override;
  void close(const std::optional<std::shared_ptr<CaptureDrain>>& drained) override;

  int opens() const;

 private:
  void join();

  const int buffers_;
  mutable std::mutex mutex_;
  std::thread player_;
  Player script_;
  std::shared_ptr<CaptureSink> last_sink_;
  int opens_ = 0;
};

// The host's steady clock, answered on the calling thread; or the value the
// test scripts.
class SteadyCaptureClock final : public CaptureClock {
 public:
  double now() override;

  void answer(std::optional<double> seconds);
  // The threads that read it, and whether a reading ever went back.
  std::set<std::thread::id> readers() const;
  bool wentBack() const;

 private:
  mutable std::mutex mutex_;
  std::optional<double> scripted_;
  std::optional<double> last_;
  std::set<std::thread::id> readers_;
  bool went_back_ = false;
};

// Authorised unless the test scripts another status; counts its reads.
class GrantedPermission final : public MicrophonePermission {
 public:
  MicrophoneAuthorization status() override {
    ++statusReads;
    return answer.load();
  }
  void request(const std::shared_ptr<MicrophoneRequestReply>& reply) override { reply->finish(answer.load()); }

  std::atomic<MicrophoneAuthorization> answer{MicrophoneAuthorization::authorized};
  std::atomic<int> statusReads{0};
};

// One built-in input, the system default.
class OneInput final : public MicrophoneInputs {
 public:
  MicrophoneInputList available() override;
  void start(const std::shared_ptr<InputsListener>&) override {}
  void stop() override {}
};

// The text area of a notes application, as the accessibility layer reports
// it; its target id is the one the tests' plans name.
class NotesField final : public FocusedTarget {
 public:
  static constexpr const char* kTargetId = "00000000-0000-4000-8000-000000000001";

  std::expected<PendingTarget, BoundaryError<TargetCaptureError>> begin() override;
  std::expected<CapturedTarget, BoundaryError<TargetCaptureError>> complete(const PendingTarget& pending) override;
  std::expected<TargetComparison, BoundaryError<PortFailure>> compare(const CapturedTarget& captured) override;
  std::expected<TargetShape, BoundaryError<TargetCaptureError>> recheckShape(const CapturedTarget& captured) override;
  std::optional<std::string> applicationName(const PendingTarget& pending) override;
  std::expected<std::shared_ptr<FocusWatch>, BoundaryError<PortFailure>> watch(
      const CapturedTarget& captured, const std::shared_ptr<FocusChanges>& changes) override;
  std::expected<std::optional<std::shared_ptr<ContextReads>>, BoundaryError<PortFailure>> contextReads(
      const CapturedTarget& captured) override;

  // Called on the session's thread at `begin`; may wait.
  std::function<void()> on_begin;
};

// Records each planned action and reports it applied from a thread of its
// own, after `execute` has returned.
class LaterInserter final : public TextInserter {
 public:
  ~LaterInserter() override;

  std::expected<void, BoundaryError<PortFailure>> execute(const InsertionRequest& action, const CapturedTarget& target,
                                                          const RevalidationSnapshot& snapshot,
                                                          const TargetSignals& signals,
                                                          const std::shared_ptr<ActionLease>& lease,
                                                          const std::shared_ptr<InsertReply>& reply) override;
  std::expected<void, BoundaryError<PortFailure>> switchInserted(
      const CapturedTarget& target, const std::string& expected, const std::string& replacement,
      const ContextGrantView& grant, const std::shared_ptr<SwitchInsertedReply>& reply) override;

  // The texts of the actions executed so far.
  std::vector<std::string> written() const;
  // The element and the signals each execute was handed, in order.
  std::vector<std::shared_ptr<ForeignTargetHandle>> elements() const;
  std::vector<TargetSignals> signals() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> written_;
  std::vector<std::shared_ptr<ForeignTargetHandle>> elements_;
  std::vector<TargetSignals> signals_;
  std::vector<std::thread> answering_;
};

// The hold key: counts its starts and stops with their threads and keeps
// the latest listener until the stop.
class TestTrigger final : public Trigger {
 public:
  void start(const std::shared_ptr<TriggerListener>& listener) override;
  void stop() override;

  int starts() const;
  int stops() const;
  std::optional<std::thread::id> startThread() const;
  std::optional<std::thread::id> stopThread() const;
  std::shared_ptr<TriggerListener> listener() const;

 private:
  mutable std::mutex mutex_;
  int starts_ = 0;
  int stops_ = 0;
  std::optional<std::thread::id> start_thread_;
  std::optional<std::thread::id> stop_thread_;
  std::shared_ptr<TriggerListener> listener_;
};

// The pasteboard belongs to the main thread: with a main queue, a copy
// from another thread waits for main, and one on main runs inline.
class MemoryPasteboard final : public TextCopying {
 public:
  bool copy(const std::string& text) override;
  std::vector<std::string> copied() const;
  void refuse(bool refusing);
  void runOn(VelunorPlatform::MainQueue* main);
  // The threads the copies were asked on.
  std::vector<std::thread::id> callers() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> copied_;
  std::vector<std::thread::id> callers_;
  bool refusing_ = false;
  VelunorPlatform::MainQueue* main_ = nullptr;
};

// No chosen input, fallback on, no clipboard consent; counts the reads of
// each hold.
class FixedPrefs final : public LocalPrefs {
 public:
  std::optional<std::string> microphoneInput() override {
    ++inputReads;
    tellChange();
    return std::nullopt;
  }
  bool microphoneFallback() override {
    ++fallbackReads;
    return true;
  }
  bool clipboardFallbackConsent() override { return false; }

  std::atomic<int> inputReads{0};
  std::atomic<int> fallbackReads{0};
};

// Keeps the listener between start and stop; the test reports the
// system's disruptions through it.
class TestDisruptions final : public SystemDisruptions {
 public:
  void start(const std::shared_ptr<DisruptionListener>& listener) override;
  void stop() override;

  // Tells the listener, if one is observing; answers whether one was.
  bool disrupt(SystemDisruption disruption);
  bool observing() const;
  int starts() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<DisruptionListener> listener_;
  int starts_ = 0;
};

// The practice dictation's progress, in the order it was reported.
class RecordingPracticeReport final : public PracticeReport {
 public:
  void progress(const PracticeProgress& progress) override;

  std::vector<PracticeProgress> reported() const;
  // Waits until `count` reports came; false after a safety limit that only
  // a failing test reaches.
  bool waitFor(std::size_t count) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<PracticeProgress> reported_;
};

// The shell's observer: a copy of every event, in the order the core told
// them. Fails every call while told to.
class RecordingCoreObserver final : public CoreObserver {
 public:
  std::expected<void, BoundaryError<PortFailure>> onEvent(const CoreEvent& event) override;

  std::vector<CoreEvent> events() const;
  // Waits until an event from `from` on matches and answers its index; none
  // after a safety limit that only a failing test reaches.
  std::optional<std::size_t> waitFor(const std::function<bool(const CoreEvent&)>& matches, std::size_t from = 0) const;
  void fail(bool failing);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<CoreEvent> events_;
  bool failing_ = false;
};

// Whether reliability diagnostics are on and the privacy notice was seen:
// answers the test switches at any time, given at once on the asking thread
// from the values held, as the shell's own adapter must (the core asks from
// its threads while main may be blocked on the core). It records the
// threads that asked.
class SwitchableReliabilityInputs final : public ReliabilityInputs {
 public:
  bool enabled() override {
    asked();
    return enabled_.load();
  }
  bool privacySeen() override {
    asked();
    return privacy_seen_.load();
  }
  void switchTo(bool enabled, bool privacy_seen) {
    enabled_.store(enabled);
    privacy_seen_.store(privacy_seen);
  }
  std::vector<std::thread::id> askers() const {
    std::lock_guard lock(mutex_);
    return askers_;
  }

 private:
  // Told: the core asks after it changed what it asks for.
  void asked() {
    {
      std::lock_guard lock(mutex_);
      askers_.push_back(std::this_thread::get_id());
    }
    tellChange();
  }

  std::atomic<bool> enabled_{true};
  std::atomic<bool> privacy_seen_{true};
  mutable std::mutex mutex_;
  std::vector<std::thread::id> askers_;
};

// Counts the revocations it is asked for.
class CountingReliabilityDetail final : public ReliabilityDetail {
 public:
  void revoke() override { ++revoked; }
  std::atomic<int> revoked{0};
};

// Every session port, for a core that runs dictations.
struct SessionShell {
  std::shared_ptr<PcmMicrophone> microphone = std::make_shared<PcmMicrophone>();
  std::shared_ptr<SteadyCaptureClock> clock = std::make_shared<SteadyCaptureClock>();
  std::shared_ptr<GrantedPermission> permission = std::make_shared<GrantedPermission>();
  std::shared_ptr<OneInput> inputs = std::make_shared<OneInput>();
  std::shared_ptr<NotesField> field = std::make_shared<NotesField>();
  std::shared_ptr<LaterInserter> inserter = std::make_shared<LaterInserter>();
  std::shared_ptr<TestTrigger> trigger = std::make_shared<TestTrigger>();
  std::shared_ptr<FixedPrefs> prefs = std::make_shared<FixedPrefs>();
  std::shared_ptr<TestDisruptions> disruptions = std::make_shared<TestDisruptions>();
  std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
  std::shared_ptr<RecordingCoreObserver> observer = std::make_shared<RecordingCoreObserver>();
  // The focused-target port in place of the notes field, when set.
  std::shared_ptr<FocusedTarget> focused;
  // The text inserter in place of the later inserter, when set.
  std::shared_ptr<TextInserter> writer;

  SessionPorts ports(std::optional<ReliabilitySetup> reliability = std::nullopt) const {
    const std::shared_ptr<FocusedTarget> targets = focused ? focused : field;
    const std::shared_ptr<TextInserter> writes = writer ? writer : inserter;
    return SessionPorts{microphone, clock, permission,  inputs,     targets,  writes,
                        trigger,    prefs, disruptions, pasteboard, observer, std::move(reliability)};
  }
};

}  // namespace VelunorCore::testing

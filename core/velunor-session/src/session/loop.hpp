#pragma once

// GCC 12 mistakes the coroutine frames' sized delete for a mismatch; every
// source of the loop includes this header first.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velunor/async/mpsc.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/task.hpp"
#include "velunor/async/watch.hpp"
#include "velunor/audio/level/meter_event.hpp"
#include "velunor/audio/microphone/route.hpp"
#include "velunor/audio/uplink/uplink.hpp"
#include "velunor/audio/watch_channel.hpp"
#include "velunor/audio/watch_sender.hpp"
#include "velunor/session/attempt/timeline.hpp"
#include "velunor/session/execution/lease.hpp"
#include "velunor/session/platform.hpp"
#include "velunor/session/practice/practice_link.hpp"
#include "velunor/session/reliability/attempt_end.hpp"
#include "velunor/session/session/command.hpp"
#include "velunor/session/session/ending.hpp"
#include "velunor/session/session/shared.hpp"
#include "velunor/session/session/template_switch.hpp"
#include "velunor/session/session/watchdogs.hpp"
#include "velunor/session/target/cleared_target.hpp"
#include "velunor/session/target/context.hpp"
#include "velunor/session/target/focus_watch.hpp"
#include "velunor/session/target/revalidation.hpp"

#include "velunor/protocol/cases.hpp"

namespace velunor::session {

namespace asio = boost::asio;
namespace wire = protocol::generated;

using audio::WatchChannel;

using LevelReceiver = async::watch::Receiver<std::optional<audio::level::MicrophoneMeterEvent>>;

// Where the write of an attempt stands.
enum class AttemptStage : std::uint8_t { listening, writing, previewing, executing, executed };

// The loop's record of one accepted hold, from key-down to its end.
struct Attempt {
  DictationAttemptId id;
  HoldIntent intent = HoldIntent::dictate;
  std::optional<std::int64_t> key_down_epoch_ms;
  async::Duration created_at;
  bool replacing = false;
  std::uint32_t key_presses = 0;
  std::optional<target::ClearedTarget> cleared;
  std::optional<target::ContextGrant> grant;
  std::optional<target::CapturedContext> context;
  std::optional<target::RevalidationSnapshot> snapshot;
  std::optional<std::string> application_name;
  target::ReliabilityTargetCodes target_codes;
  std::optional<protocol::generated::SessionId> session_id;
  std::optional<std::u16string> partial;
  std::optional<std::u16string> final_text;
  std::optional<protocol::generated::DictationAction> action;
  std::optional<protocol::generated::TemplateOutcome> template_outcome;
  std::optional<protocol::generated::TemplateNote> template_note;
  std::vector<std::pair<protocol::generated::ActionId, async::Duration>> action_records;
  std::optional<protocol::generated::ActionResult> action_result;
  std::optional<protocol::generated::ActionFailureReason> local_failure;
  std::optional<protocol::generated::SessionFailure> session_failure;
  std::optional<std::uint32_t> words;
  std::optional<async::Duration> hold_duration;
  std::optional<async::Duration> first_mutation;
  DictationLatency marks;
  WatchdogTimers watchdogs;
  // The wait on the service whose answer is late: given the longer wait of
  // a late answer once, on a live channel still open.
  std::optional<Watchdog> late;
  std::uint64_t produced_seen = 0;
  std::optional<StallCause> stall;
  std::shared_ptr<audio::uplink::AudioUplink> uplink;
  std::shared_ptr<target::FocusChanges> focus;
  std::vector<target::FocusChange> focus_changes;
  std::optional<async::JoinHandle<void>> connect_task;
  std::shared_ptr<ports::LiveSession> live;
  std::shared_ptr<execution::ActionLease> lease;
  std::optional<async::JoinHandle<void>> reader_task;
  std::optional<async::JoinHandle<void>> uplink_end_task;
  std::optional<async::JoinHandle<void>> preview_task;
  std::optional<async::oneshot::Receiver<std::monostate>> preview_signal;
  bool key_held = true;
  bool accepted = false;
  bool offer_recovery = true;
  bool reveal_session = false;
  // The hold ended as a tap: the end keeps and tells nothing of what the
  // previous dictation left.
  bool quiet_end = false;
  // A tap may still follow: a confirmed hold is announced.
  bool announce_hold = false;
  // The key's state was lost while it was held: a release cannot be told
  // from a key still down, so nothing is written and every planned write
  // fails, which keeps its text for copying.
  bool key_lost = false;
  std::optional<reliability::PolicyRefusal> policy_verdict;
  AttemptStage stage = AttemptStage::listening;
  AccountProblem account_problem = 0;
  std::optional<protocol::generated::ActionRejectionReason> rejection;
  protocol::generated::ReliabilityStage stage_reached = protocol::generated::ReliabilityStage::admission;
};

// What a hold that passed its admission carries into the steps that begin
// its attempt.
struct AdmittedHold {
  DictationAttemptId id;
  audio::microphone::MicrophoneInputId input;
  target::ClearedTarget cleared;
  target::ContextGrant grant;
  std::optional<std::string> application_name;
  target::ReliabilityTargetCodes codes;
};

// The session's actor: the one task that owns every piece of session state
// and changes it one input at a time.
class SessionLoop {
 public:
  SessionLoop(SessionPorts ports, SessionTimings timings, protocol::generated::constants::ProtocolLimits limits,
              std::shared_ptr<SessionShared> shared, async::RuntimeHandle runtime, Poster poster,
              async::mpsc::Receiver<Command> inbox);

  // The loop task; ends once the queue has closed.
  static boost::asio::awaitable<void> run(std::unique_ptr<SessionLoop> loop);

 private:
  // loop.cpp: the turn, dispatch, registration, shutdown and publishing.
  // False once the queue has closed and the loop has shut down.
  boost::asio::awaitable<bool> turn();
  // Each command handed to the member that carries it out.
  boost::asio::awaitable<void> dispatch(Command& command);
  // The hold's time ran out: handled as the inbox's event, and the command's
  // waiter told once.
  boost::asio::awaitable<void> out_of_time(Command::OutOfTime& out);
  // The loop shut down and its state published, then the command answered.
  boost::asio::awaitable<void> shut_down(Command::Shutdown& command);
  // The first write into the field, marked on an attempt that executes.
  void mark_mutation();
  boost::asio::awaitable<void> handle_inbox(const InboxEvent& event);
  boost::asio::awaitable<void> registration(TriggerStatus status);
  boost::asio::awaitable<void> shutdown();
  boost::asio::awaitable<void> disarm();
  boost::asio::awaitable<void> prepare_input();
  boost::asio::awaitable<void> unprepare();
  boost::asio::awaitable<void> start_disruptions();
  boost::asio::awaitable<void> stop_disruptions();
  boost::asio::awaitable<void> policy_changed();
  boost::asio::awaitable<void> disrupted(ports::SystemDisruption disruption);
  void level(const std::optional<audio::level::MicrophoneMeterEvent>& event);
  void sync();
  void publish(DictationPhase phase);
  bool busy() const;
  bool current(DictationAttemptId id) const { return attempt_ && attempt_->id == id; }
  void notify(ports::SessionEvent::Value event) const;

  // begin.cpp: a hold's begin and release.
  boost::asio::awaitable<void> begin(const InboxEvent::HoldBegan& hold);
  // The hold refused before it has an attempt.
  void refuse_hold(const InboxEvent::HoldBegan& hold, DictationAttemptId id, DictationRefusal refusal,
                   std::optional<std::string> name = std::nullopt, target::ReliabilityTargetCodes codes = {},
                   std::optional<reliability::PolicyRefusal> verdict = std::nullopt);
  // The admission: the microphone allowed and routed, the focused field
  // cleared, the application's policy, the practice and the application's
  // own setting met; nothing once the hold was refused.
  boost::asio::awaitable<std::optional<AdmittedHold>> admit(const InboxEvent::HoldBegan& hold, DictationAttemptId id);
  // The focused field cleared as not secure, or the hold refused with what
  // the detection found.
  boost::asio::awaitable<std::optional<target::ClearedTarget>> clear_target(const InboxEvent::HoldBegan& hold,
                                                                            DictationAttemptId id);
  // The field's context for the operation wanted; a capture that failed
  // reads as a field whose text could not be read.
  boost::asio::awaitable<target::CapturedContext> read_context(const AdmittedHold& admitted,
                                                               protocol::generated::RequestedOperation wanted);
  // The context captured for a replacement before the capture starts;
  // nothing once the hold was refused.
  boost::asio::awaitable<std::optional<target::CapturedContext>> replacement_context(const InboxEvent::HoldBegan& hold,
                                                                                     const AdmittedHold& admitted);
  // The attempt made for the admitted hold, its tap window armed.
  void open_attempt(const InboxEvent::HoldBegan& hold, const AdmittedHold& admitted, std::int64_t key_down_epoch_ms);
  // The capture's start; false once its failure has ended the attempt.
  boost::asio::awaitable<bool> start_capture(DictationAttemptId id, audio::microphone::MicrophoneInputId input);
  // The context at the start of a dictation, read again with the capture
  // running; nothing once a refusal has ended the attempt.
  boost::asio::awaitable<std::optional<target::CapturedContext>> dictation_context(const AdmittedHold& admitted);
  // The selection an insert met, captured as a replacement over the
  // insert's context: the replacement's context when it may replace, the
  // insert's own when there was no selection, nothing once a refusal has
  // ended the attempt.
  boost::asio::awaitable<std::optional<target::CapturedContext>> over_selection(const AdmittedHold& admitted,
                                                                                const target::CapturedContext& earlier);
  // The focus watch on the target; false when the attempt ended meanwhile.
  boost::asio::awaitable<bool> watch_focus(const AdmittedHold& admitted);
  // The attempt announced as started and listening, its waits armed and the
  // live channel opening.
  void announce(const InboxEvent::HoldBegan& hold, const AdmittedHold& admitted,
                const target::CapturedContext& context);
  // `lost`: the key's state became unknown; the hold is never a tap then.
  boost::asio::awaitable<void> release(async::Duration at, bool lost);
  void refuse(DictationAttemptId id, async::Duration key_down, DictationRefusal refusal,
              std::optional<std::string> application_name, HoldIntent intent, target::ReliabilityTargetCodes codes,
              std::optional<reliability::PolicyRefusal> verdict);
  boost::asio::awaitable<
      std::expected<audio::microphone::MicrophoneResolution, audio::microphone::MicrophoneInputFailure>>
  route();
  void spawn_open(DictationAttemptId id);
  void spawn_reader(DictationAttemptId id, std::shared_ptr<ports::LiveSession> live);
  void spawn_uplink_end(DictationAttemptId id);

  // attempt.cpp: progress, errors, watchdogs and the end of an attempt.
  void progress(DictationAttemptId id, protocol::generated::ReliabilityStage stage, bool reveal);
  void report(const client::error::ClientError& error, bool record, DictationAttemptId id, bool skip_account);
  // Every caller passes a named value: no temporary may span the wait.
  boost::asio::awaitable<void> end(const Ending& ending, DictationAttemptId id);
  // The ended attempt's lease, watches, tasks and uplink let go of, and its
  // live channel as the ending says.
  boost::asio::awaitable<void> let_go(Attempt& a, const Ending& ending);
  void hold_what_ended(const DictationTerminal& terminal);
  bool can_copy_recovery() const;
  bool can_copy_last_heard() const;
  void drop_recovery();
  void forget_heard();
  void drop_kept();
  void arm(Watchdog kind, DictationAttemptId id, async::Duration duration);
  void disarm_watchdog(Watchdog kind, DictationAttemptId id);
  // An event of the service while the attempt waits for its result.
  void answering(DictationAttemptId id);
  boost::asio::awaitable<void> watchdog(DictationAttemptId id, Watchdog kind, std::uint64_t generation);
  std::uint64_t produced() const;

  // steps.cpp: every step input of an attempt.
  boost::asio::awaitable<void> step(DictationAttemptId id, Step& input);
  boost::asio::awaitable<void> opened(DictationAttemptId id, const std::shared_ptr<ports::LiveSession>& live);
  boost::asio::awaitable<void> started(
      DictationAttemptId id, const std::expected<protocol::generated::SessionId, client::error::ClientError>& result);
  boost::asio::awaitable<void> event(DictationAttemptId id, const protocol::generated::ServerPayload& payload);
  boost::asio::awaitable<void> planned(DictationAttemptId id, const protocol::generated::ActionPlanned& plan);
  boost::asio::awaitable<void> events_failed(DictationAttemptId id, const client::error::ClientError& error);
  boost::asio::awaitable<void> uplink_ended(DictationAttemptId id, const audio::uplink::AudioUplinkEnd& end);
  boost::asio::awaitable<void> policy_check(DictationAttemptId id);

  // execution.cpp: the planned write.
  void execute(DictationAttemptId id);
  void writing(DictationAttemptId id);
  void executor_ready(Command::ExecutorReady ready);
  boost::asio::awaitable<void> executed(Command::Executed& done);
  void result_sent(DictationAttemptId id, const std::expected<void, client::error::ClientError>& result);
  void execution_done(std::uint64_t generation);
  boost::asio::awaitable<void> describe_aimed();

  // switching.cpp: the tap on the hold key, the held template's switches,
  // learning from them, and the practice link.
  bool tap_candidate(async::Duration key_down, HoldIntent intent) const;
  void tap_cleared(DictationAttemptId id, const target::ClearedTarget& cleared);
  void confirm_hold(DictationAttemptId id);
  void switch_template(std::optional<async::oneshot::Sender<SwitchOutcome>> reply);
  void use_heard_instead(async::oneshot::Sender<SwitchOutcome> reply);
  void run_switch(SwitchRequest request, std::optional<async::oneshot::Sender<SwitchOutcome>> reply);
  void switched(Command::Switched done);
  void learn(LearningWrite write);
  void learning_asked(std::uint64_t hold_number);
  void answer_learning(bool yes);
  void stop_learning();
  void forget_template();
  void forget_template_preview();
  bool template_available() const;
  // The attached practice link while it lives.
  std::shared_ptr<practice::PracticeLink> practice_link() const { return practice_.lock(); }
  bool practising() const { return practice_link() != nullptr; }
  boost::asio::awaitable<void> practice_stopped(const std::weak_ptr<practice::PracticeLink>& link);

  // evidence.cpp: the held preferences.
  target::PreferenceEvidence evidence() const;
  void load_evidence();
  void reload_evidence();
  void refresh_preferences();
  void refresh_unless_fresh();
  void evidence_read(Command::EvidenceRead read);
  void watch_preferences();
  void stop_preference_watch();
  void start_evidence_task(bool refresh);
  void read_account(DictationAttemptId id, std::uint16_t status);

  SessionPorts ports_;
  const SessionTimings timings_;
  const protocol::generated::constants::ProtocolLimits limits_;
  const std::shared_ptr<SessionShared> shared_;
  const async::RuntimeHandle runtime_;
  const Poster poster_;
  async::mpsc::Receiver<Command> inbox_;

  DictationPhase phase_;
  std::optional<Attempt> attempt_;
  std::uint64_t next_attempt_ = 0;
  std::uint64_t watchdog_generation_ = 0;
  std::optional<std::pair<DictationAttemptId, async::Duration>> tap_candidate_;
  std::optional<std::pair<DictationAttemptId, LevelReceiver>> level_watch_;
  std::optional<async::watch::Receiver<std::uint64_t>> inputs_watch_;
  std::optional<audio::microphone::MicrophoneInputId> prepared_input_;
  bool disruptions_started_ = false;
  std::uint64_t hold_number_ = 0;

  // The pending execution: its completion signal and generation.
  std::optional<async::oneshot::Receiver<std::monostate>> execution_;
  std::uint64_t execution_generation_ = 0;

  // The held preferences and the tasks that read them.
  std::optional<std::pair<target::PreferenceEvidence, async::Duration>> held_evidence_;
  std::optional<async::JoinHandle<void>> evidence_task_;
  std::uint64_t evidence_task_generation_ = 0;
  std::uint64_t evidence_generation_ = 0;
  bool reload_pending_ = false;
  std::optional<async::JoinHandle<void>> preference_watch_;

  // Learning: the generation that outdates queued writes, the queue of the
  // learning task with its handle, and a question held back by a pending tap.
  const std::shared_ptr<std::atomic<std::uint64_t>> learning_epoch_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::optional<
      std::pair<async::mpsc::UnboundedSender<std::pair<std::uint64_t, LearningWrite>>, async::JoinHandle<void>>>
      learning_writes_;
  std::optional<std::uint64_t> deferred_ask_;

  std::weak_ptr<practice::PracticeLink> practice_;

  bool ignoring_hold_ = false;
  bool started_ = false;
  bool registered_ = false;
  bool switching_ = false;
};

}  // namespace velunor::session

#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/session/platform.hpp"
#include "velunor/session/session/command.hpp"
#include "velunor/session/session/shared.hpp"
#include "velunor/session/session/watchdogs.hpp"

namespace velunor::session {

// The hold key's events as the shell reports them, on its own thread.
class TriggerListener {
 public:
  virtual ~TriggerListener() = default;
  virtual void hold_began(HoldIntent intent, std::uint32_t key_presses) = 0;
  virtual void hold_ended() = 0;
  virtual void hold_cancelled() = 0;
  // The key's state can no longer be known while it is held: the dictation
  // ends as on a release but writes nothing, and keeps what was heard for
  // copying.
  virtual void hold_lost() = 0;
  virtual void registration_changed(TriggerStatus status) = 0;
  virtual void escape_pressed() = 0;
  // Whether an Escape key press belongs to the session now.
  virtual bool claims_escape() = 0;
};

// The handle of the dictation session. Copies share one session; the loop
// runs until the last copy is gone. No operation waits for the loop except
// `shutdown_and_wait`: each posts a command or copies published state.
class VelunorSession final : public TriggerListener {
 public:
  // Joins the ports, publishes the initial state and starts the loop on the
  // runtime.
  static VelunorSession make(SessionPlatform platform, SessionClient client, SessionTimings timings,
                             const async::RuntimeHandle& runtime);

  // Posting; a command for a loop that has ended is dropped.
  void send(Command command) const;
  void cancel() const;
  void dismiss_recovery() const;
  void mark_mutation() const;
  void microphone_choice_changed() const;
  void application_policy_changed() const;
  // `done` is signalled once the loop handled the event.
  void out_of_time(std::shared_ptr<std::promise<void>> done) const;

  // Reading the published state.
  DictationPhase phase() const;
  bool is_busy() const;
  bool claims_escape_now() const;
  SessionCensus census() const;
  std::optional<std::string> last_heard() const;
  bool can_copy_recovery() const;

  // What the bar shows of the last dictation's template.
  std::optional<TemplateView> template_view() const;
  // The user's answer to whether a template should stop being applied in an
  // application.
  void answer_learning(bool yes) const;
  // The draft of the template being edited, or none.
  void set_template_preview(std::optional<protocol::generated::TemplateDraft> draft) const;

  // Copying through the caller's function, called with no lock held.
  bool copy_last_heard(const std::function<bool(const std::string&)>& copy) const;
  bool copy_recovery(const std::function<bool(const std::string&)>& copy) const;
  bool copy_template_alternative(const std::function<bool(const std::string&)>& copy) const;

  // Runs the loop's shutdown and waits for its confirmation, or for the loop
  // to be gone. The caller bounds the wait.
  boost::asio::awaitable<void> shutdown_and_wait() const;

  void hold_began(HoldIntent intent, std::uint32_t key_presses) override;
  void hold_ended() override;
  void hold_cancelled() override;
  void hold_lost() override;
  void registration_changed(TriggerStatus status) override;
  void escape_pressed() override;
  bool claims_escape() override;

  const std::shared_ptr<SessionShared>& shared() const noexcept { return shared_; }

 private:
  VelunorSession(std::shared_ptr<async::mpsc::UnboundedSender<Command>> commands, std::shared_ptr<SessionShared> shared)
      : commands_(std::move(commands)), shared_(std::move(shared)) {}
  void post(InboxEvent event) const;

  // One strong sender shared by every copy of the handle.
  std::shared_ptr<async::mpsc::UnboundedSender<Command>> commands_;
  std::shared_ptr<SessionShared> shared_;
};

// VelunorSession { phase: Idle { armed: false }, .. }
std::ostream& operator<<(std::ostream& out, const VelunorSession& session);

}  // namespace velunor::session

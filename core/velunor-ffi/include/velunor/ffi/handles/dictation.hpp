#pragma once

#include <memory>
#include <optional>
#include <string>

#include "velunor/ffi/call_frame.hpp"
#include "velunor/ffi/generated/session_ports.hpp"
#include "velunor/ffi/ports/session_bridges.hpp"
#include "velunor/session/session/census.hpp"
#include "velunor/session/session/handle.hpp"
#include "velunor/session/session/session_practice.hpp"
#include "velunor/session/session/template_held.hpp"

namespace velunor::ffi::handles {

// The shell's handle on the running dictation session. Reads copy what the
// session published and never wait for its loop; copies go through the
// shell's pasteboard with no session lock held; commands are posted and
// dropped once the loop has ended. It keeps no state of its own.
class CoreDictation {
 public:
  CoreDictation(session::VelunorSession session, session::SessionPractice practice,
                std::shared_ptr<ports::TextCopying> copying)
      : session_(std::move(session)), practice_(std::move(practice)), copying_(std::move(copying)) {}

  session::DictationPhase phase() const;
  session::SessionCensus census() const;
  std::optional<session::TemplateView> template_() const;
  std::optional<std::string> last_heard() const;
  bool is_busy() const;
  bool claims_escape_now() const;
  bool can_copy_recovery() const;

  bool copy_recovery() const;
  bool copy_last_heard() const;
  bool copy_template_alternative() const;

  void dismiss_recovery() const;
  void cancel() const;
  void mark_mutation() const;
  void microphone_choice_changed() const;
  void application_policy_changed() const;
  void answer_learning(bool stop) const;

  void practice_start(std::shared_ptr<generated::PracticeReport> report);
  void practice_stop();

  // `unavailable` when the loop has ended or dropped the request.
  AsyncWork<session::SwitchOutcome> switch_template() const;
  // As `switch_template`; an offered copy is made at once, and one the
  // pasteboard refuses is `unavailable`.
  AsyncWork<session::SwitchOutcome> use_heard_instead() const;

 private:
  session::VelunorSession session_;
  session::SessionPractice practice_;
  std::shared_ptr<ports::TextCopying> copying_;
};

}  // namespace velunor::ffi::handles

#include "velunor/ffi/handles/dictation.hpp"

#include <utility>

#include "velunor/async/oneshot.hpp"
#include "velunor/ffi/handles/handle_call.hpp"

namespace velunor::ffi::handles {

namespace {

namespace asio = boost::asio;
using session::Command;
using session::SwitchOutcome;

// Waits for the loop's answer; a request the loop dropped, or one posted
// after it ended, is unavailable at once.
asio::awaitable<SwitchOutcome> answered(async::oneshot::Receiver<SwitchOutcome> reply) {
  auto receiving = reply.receive();
  auto outcome = co_await std::move(receiving);
  co_return outcome ? *outcome : SwitchOutcome::unavailable;
}

asio::awaitable<SwitchOutcome> heard_instead(session::VelunorSession session,
                                             std::shared_ptr<ports::TextCopying> copying,
                                             async::oneshot::Receiver<SwitchOutcome> reply) {
  auto answering = answered(std::move(reply));
  const auto outcome = co_await std::move(answering);
  if (outcome != SwitchOutcome::copyOffered) co_return outcome;
  const bool copied = session.copy_last_heard([&](const std::string& text) { return copying->copy(text); });
  co_return copied ? SwitchOutcome::copyOffered : SwitchOutcome::unavailable;
}

}  // namespace

session::DictationPhase CoreDictation::phase() const { return session_.phase(); }
session::SessionCensus CoreDictation::census() const { return session_.census(); }
std::optional<session::TemplateView> CoreDictation::template_() const { return session_.template_view(); }
std::optional<std::string> CoreDictation::last_heard() const { return session_.last_heard(); }
bool CoreDictation::is_busy() const { return session_.is_busy(); }
bool CoreDictation::claims_escape_now() const { return session_.claims_escape_now(); }
bool CoreDictation::can_copy_recovery() const { return session_.can_copy_recovery(); }

bool CoreDictation::copy_recovery() const {
  return session_.copy_recovery([&](const std::string& text) { return copying_->copy(text); });
}

bool CoreDictation::copy_last_heard() const {
  return session_.copy_last_heard([&](const std::string& text) { return copying_->copy(text); });
}

bool CoreDictation::copy_template_alternative() const {
  return session_.copy_template_alternative([&](const std::string& text) { return copying_->copy(text); });
}

void CoreDictation::dismiss_recovery() const { session_.dismiss_recovery(); }
void CoreDictation::cancel() const { session_.cancel(); }
void CoreDictation::mark_mutation() const { session_.mark_mutation(); }
void CoreDictation::microphone_choice_changed() const { session_.microphone_choice_changed(); }
void CoreDictation::application_policy_changed() const { session_.application_policy_changed(); }
void CoreDictation::answer_learning(bool stop) const { session_.answer_learning(stop); }

void CoreDictation::practice_start(std::shared_ptr<generated::PracticeReport> report) {
  practice_.start(std::make_shared<ports::PracticeBridge>(std::move(report)));
}

void CoreDictation::practice_stop() { practice_.stop(); }

AsyncWork<SwitchOutcome> CoreDictation::switch_template() const {
  auto [sender, receiver] = async::oneshot::channel<SwitchOutcome>();
  session_.send(Command{Command::SwitchTemplate{std::move(sender)}});
  return {detail::waiting_runtime(), answered(std::move(receiver))};
}

AsyncWork<SwitchOutcome> CoreDictation::use_heard_instead() const {
  auto [sender, receiver] = async::oneshot::channel<SwitchOutcome>();
  session_.send(Command{Command::UseHeardInstead{std::move(sender)}});
  return {detail::waiting_runtime(), heard_instead(session_, copying_, std::move(receiver))};
}

}  // namespace velunor::ffi::handles

#include "velunor/session/session/handle.hpp"

#include "loop.hpp"

namespace velunor::session {

namespace asio = boost::asio;

VelunorSession VelunorSession::make(SessionPlatform platform, SessionClient client, SessionTimings timings,
                                    const async::RuntimeHandle& runtime) {
  const auto limits = client.limits();
  SessionPorts ports = compose(std::move(platform), std::move(client), runtime);
  auto [sender, receiver] = async::mpsc::unbounded_channel<Command>();
  auto shared = std::make_shared<SessionShared>(ports.clock, ports.policy);
  if (ports.policy) {
    ports.policy->set_on_change([weak = sender.downgrade()] {
      if (auto strong = weak.upgrade()) (void)strong->send(Command{Command::ApplicationPolicyChanged{}});
    });
  }
  auto loop = std::make_unique<SessionLoop>(std::move(ports), timings, limits, shared, runtime,
                                            Poster(sender.downgrade()), std::move(receiver));
  (void)runtime.spawn(SessionLoop::run(std::move(loop)));
  return VelunorSession(std::make_shared<async::mpsc::UnboundedSender<Command>>(std::move(sender)), std::move(shared));
}

void VelunorSession::send(Command command) const { (void)commands_->send(std::move(command)); }
void VelunorSession::post(InboxEvent event) const { send(Command{Command::Inbox{std::move(event)}}); }
void VelunorSession::cancel() const { post(InboxEvent{InboxEvent::Cancel{}}); }
void VelunorSession::dismiss_recovery() const { send(Command{Command::DismissRecovery{}}); }
void VelunorSession::mark_mutation() const { send(Command{Command::MarkMutation{}}); }
void VelunorSession::microphone_choice_changed() const { send(Command{Command::MicrophoneChoiceChanged{}}); }
void VelunorSession::application_policy_changed() const { send(Command{Command::ApplicationPolicyChanged{}}); }
void VelunorSession::out_of_time(std::shared_ptr<std::promise<void>> done) const {
  send(Command{Command::OutOfTime{std::move(done)}});
}

DictationPhase VelunorSession::phase() const { return shared_->phase(); }
bool VelunorSession::is_busy() const { return shared_->is_busy(); }
bool VelunorSession::claims_escape_now() const { return shared_->claims_escape(); }
SessionCensus VelunorSession::census() const { return shared_->census(); }
std::optional<std::string> VelunorSession::last_heard() const { return shared_->last_heard(); }
bool VelunorSession::can_copy_recovery() const { return shared_->can_copy_recovery(); }

std::optional<TemplateView> VelunorSession::template_view() const { return shared_->template_view(); }
void VelunorSession::answer_learning(bool yes) const { send(Command{Command::AnswerLearning{yes}}); }
void VelunorSession::set_template_preview(std::optional<protocol::generated::TemplateDraft> draft) const {
  shared_->set_template_preview(std::move(draft));
}

bool VelunorSession::copy_template_alternative(const std::function<bool(const std::string&)>& copy) const {
  return shared_->copy_template_alternative(copy);
}

bool VelunorSession::copy_last_heard(const std::function<bool(const std::string&)>& copy) const {
  const auto heard = last_heard();
  return heard && copy(*heard);
}

bool VelunorSession::copy_recovery(const std::function<bool(const std::string&)>& copy) const {
  if (!shared_->copy_recovery(copy)) return false;
  send(Command{Command::RecoveryCopied{}});
  return true;
}

asio::awaitable<void> VelunorSession::shutdown_and_wait() const {
  auto [reply, confirmed] = async::oneshot::channel<std::monostate>();
  send(Command{Command::Shutdown{std::move(reply)}});
  (void)co_await confirmed.receive();
}

void VelunorSession::hold_began(HoldIntent intent, std::uint32_t key_presses) {
  post(InboxEvent{InboxEvent::HoldBegan{intent, key_presses, shared_->clock().now()}});
}
void VelunorSession::hold_ended() { post(InboxEvent{InboxEvent::HoldEnded{shared_->clock().now(), false}}); }
void VelunorSession::hold_cancelled() { post(InboxEvent{InboxEvent::HoldCancelled{}}); }
void VelunorSession::hold_lost() { post(InboxEvent{InboxEvent::HoldEnded{shared_->clock().now(), true}}); }
void VelunorSession::registration_changed(TriggerStatus status) {
  post(InboxEvent{InboxEvent::RegistrationChanged{status}});
}
void VelunorSession::escape_pressed() { post(InboxEvent{InboxEvent::EscapePressed{}}); }
bool VelunorSession::claims_escape() { return shared_->claims_escape(); }

std::ostream& operator<<(std::ostream& out, const VelunorSession& session) {
  return out << "VelunorSession { phase: " << session.phase() << ", .. }";
}

}  // namespace velunor::session

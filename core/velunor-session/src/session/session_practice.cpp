#include "velunor/session/session/session_practice.hpp"

namespace velunor::session {

SessionPractice SessionPractice::make(VelunorSession session) {
  return SessionPractice(std::move(session), std::make_shared<practice::PracticeLink>());
}

void SessionPractice::start(std::shared_ptr<practice::PracticeReport> report) {
  link_->attach(std::move(report));
  session_.send(Command{Command::PracticeStarted{link_}});
}

void SessionPractice::stop() {
  link_->detach();
  session_.send(Command{Command::PracticeStopped{link_}});
}

std::ostream& operator<<(std::ostream& out, const SessionPractice& practice) {
  return out << "SessionPractice { session: " << practice.session_ << ", link: " << *practice.link_ << " }";
}

}  // namespace velunor::session

#pragma once

#include <memory>
#include <ostream>

#include "velunor/session/practice/practice_link.hpp"
#include "velunor/session/session/handle.hpp"

namespace velunor::session {

// Starting and stopping the setup flow's practice dictation. The flow calls
// both from its own task before it publishes the page that shows the change,
// so neither may block.
class PracticeDictation {
 public:
  virtual ~PracticeDictation() = default;
  virtual void start(std::shared_ptr<practice::PracticeReport> report) = 0;
  virtual void stop() = 0;
};

// The session's practice: one link for the whole session, attached to the
// loop by `start` and detached by `stop`. Dropping it ends practising.
class SessionPractice final : public PracticeDictation {
 public:
  static SessionPractice make(VelunorSession session);

  // The report first, so that no progress reaches an old report afterwards.
  void start(std::shared_ptr<practice::PracticeReport> report) override;
  void stop() override;

  const std::shared_ptr<practice::PracticeLink>& link() const noexcept { return link_; }

  // SessionPractice { session: VelunorSession { .. }, link: PracticeLink { .. } }
  friend std::ostream& operator<<(std::ostream& out, const SessionPractice& practice);

 private:
  SessionPractice(VelunorSession session, std::shared_ptr<practice::PracticeLink> link)
      : session_(std::move(session)), link_(std::move(link)) {}

  VelunorSession session_;
  std::shared_ptr<practice::PracticeLink> link_;
};

}  // namespace velunor::session

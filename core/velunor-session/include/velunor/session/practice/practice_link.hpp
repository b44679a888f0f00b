#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "velunor/async/duration.hpp"
#include "velunor/protocol/generated/live_kinds.hpp"
#include "velunor/session/attempt/phase.hpp"
#include "velunor/session/practice/practice_progress.hpp"

// What joins a practice dictation's starter to the session loop: the
// receiver of its progress, and the filter that reports each step once.
namespace velunor::session::practice {

// The starter's receiver of progress, called on the session's loop.
class PracticeReport {
 public:
  virtual ~PracticeReport() = default;
  virtual void progress(PracticeProgress progress) = 0;
};

// What an ended practice attempt tells its report besides its terminal.
struct PracticeSummary {
  std::optional<std::uint32_t> words;
  std::optional<async::Duration> duration;
  std::optional<protocol::generated::ActionRejectionReason> rejection;
  std::optional<protocol::generated::ActionFailureReason> local_failure;
};

// Shared by the practice's starter and the loop, which holds it weakly: the
// session practises while the starter's link lives and is attached.
class PracticeLink {
 public:
  // Replaces the report and forgets what was sent.
  void attach(std::shared_ptr<PracticeReport> report);
  // Drops the report and forgets what was sent.
  void detach();
  bool reporting() const;

  // A published phase while practising: listening and writing are reported
  // once each; idle starts the next attempt afresh.
  void observe(const DictationPhase& phase);
  // The end of a practice attempt, always reported.
  void ended(const DictationTerminal& terminal, const PracticeSummary& summary);
  // Passes the progress on unless it repeats the last one.
  void send(const PracticeProgress& progress);

 private:
  void forget_sent();
  std::shared_ptr<PracticeReport> report() const;

  mutable std::mutex report_mutex_;
  std::shared_ptr<PracticeReport> report_;
  mutable std::mutex sent_mutex_;
  std::optional<PracticeProgress> last_sent_;
};

// What an ended practice attempt reports.
PracticeProgress progress_of(const DictationTerminal& terminal, const PracticeSummary& summary);

// PracticeLink { reporting: true }
std::ostream& operator<<(std::ostream& out, const PracticeLink& link);

}  // namespace velunor::session::practice

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/watch.hpp"
#include "velunor/protocol/generated/application_policy.hpp"
#include "velunor/session/execution/direct_write.hpp"
#include "velunor/session/execution/ledger.hpp"
#include "velunor/session/ports/text_inserter.hpp"
#include "velunor/session/testing/in_memory_field.hpp"

// The shell's direct-write executor, standing in over the in-memory field:
// it passes the core's gate, writes the planned text as a scripted editor
// would, and verifies the write from the field's read-back, settling on the
// given clock. It only drives the core's functions; it decides nothing.
namespace velunor::session::testing {

// How the field's editor treats a write it accepted.
enum class Editor : std::uint8_t {
  // Writes the text at the planned range.
  applies,
  // Writes the text and drops the space just before the caret.
  swallowsSpace,
  // Answers the write and leaves the field as it was.
  ignores,
  // Writes the text only after the first settle delay.
  settlesLate,
};

class InMemoryExecutor final : public ports::TextInserter {
 public:
  // Whether the application policy allows the operations for the bundle id.
  using Policy = std::function<bool(const std::string& bundle_id,
                                    const std::vector<protocol::generated::ApplicationPolicyOperation>& operations)>;

  // Allows every operation unless a policy is given.
  InMemoryExecutor(std::shared_ptr<InMemoryField> field, std::shared_ptr<const async::ClientClock> clock,
                   Policy policy = nullptr);

  // The answer of the next writes and how the editor treats them.
  void script_write(execution::readback::WriteOutcome outcome, Editor editor = Editor::applies);
  // Whether the shell collects diagnostic detail.
  void set_detail(bool detail);

  execution::ActionLedger& ledger() noexcept { return ledger_; }
  // How many writes reached the field's editor.
  int writes() const;
  // While paused, switches wait before they look at the field.
  void pause_switches(bool paused);
  // How many switches were asked for, and how many wrote.
  int switches() const;
  int switched() const;
  // The trace of the last write.
  std::optional<execution::readback::InsertionTrace> last_trace() const;
  // How many writes have settled (read back or given up on).
  int settled() const;
  // A wait of a write's read-back for the field to settle: the how-many-th
  // of this executor, and the time on its clock the wait ends.
  struct ReadbackPause {
    std::uint64_t number = 0;
    async::Duration until;
  };
  // The read-back's wait under way, if any: a test that moves the clock for
  // the read-back moves it to there, once a timer waits for that time.
  std::optional<ReadbackPause> readback_pause() const;

  boost::asio::awaitable<execution::ActionExecution> execute(protocol::generated::DictationAction action,
                                                             target::CapturedTarget target,
                                                             target::RevalidationSnapshot snapshot,
                                                             target::TargetSignals signals,
                                                             std::shared_ptr<execution::ActionLease> lease) override;

  // Replaces the expected text when it still ends at the field's caret:
  // unavailable for another field, outside the grant, or where the policy
  // forbids the route; changed when the text is no longer there.
  boost::asio::awaitable<ports::SwitchReply> switch_inserted(target::CapturedTarget target, std::string expected,
                                                             std::string replacement,
                                                             target::ContextGrant grant) override;

 private:
  class Checks;
  class Reads;
  class PauseEnds;

  // Writes into the field as the scripted editor does.
  void write(const execution::readback::DirectWrite& write, Editor editor);

  const std::shared_ptr<InMemoryField> field_;
  const std::shared_ptr<const async::ClientClock> clock_;
  const Policy policy_;
  execution::ActionLedger ledger_;

  mutable std::mutex mutex_;
  execution::readback::WriteOutcome outcome_ = execution::readback::WriteOutcome::accepted;
  Editor editor_ = Editor::applies;
  bool detail_ = false;
  int writes_ = 0;
  int switches_ = 0;
  int switched_ = 0;
  async::watch::Sender<bool> paused_{false};
  std::optional<execution::readback::InsertionTrace> last_trace_;
  int settled_ = 0;
  std::optional<ReadbackPause> readback_pause_;
  std::uint64_t readback_pauses_ = 0;
};

}  // namespace velunor::session::testing

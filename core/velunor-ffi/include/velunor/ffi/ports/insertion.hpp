#pragma once

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <ostream>
#include <string>

#include "velunor/ffi/generated/target_ports.hpp"
#include "velunor/ffi/ports/answer.hpp"
#include "velunor/session/ports/text_inserter.hpp"

// The session's writes handed to the shell's executor chain: the shell's
// call returns at once and the shell answers later, from any thread,
// through a reply object.
namespace velunor::ffi::ports {

// The shell's answer to one planned write; the first answer wins.
class InsertReply final : public generated::InsertReply {
 public:
  using Value = session::execution::ActionExecution;
  explicit InsertReply(async::oneshot::Sender<Value> sender) : answer_(std::move(sender)) {}
  void finish(const session::execution::ActionExecution& execution) override { answer_.send(execution); }
  bool is_cancelled() override { return answer_.is_cancelled(); }
  // No later answer is taken.
  void close() { answer_.close(); }
  friend std::ostream& operator<<(std::ostream& out, const InsertReply& reply);

 private:
  Answer<Value> answer_;
};

// The shell's answer to one switch of inserted text; the first answer wins.
class SwitchInsertedReply final : public generated::SwitchInsertedReply {
 public:
  using Value = session::ports::SwitchReply;
  explicit SwitchInsertedReply(async::oneshot::Sender<Value> sender) : answer_(std::move(sender)) {}
  void finish(const session::ports::SwitchReply& reply) override { answer_.send(reply); }
  bool is_cancelled() override { return answer_.is_cancelled(); }
  void close() { answer_.close(); }
  friend std::ostream& operator<<(std::ostream& out, const SwitchInsertedReply& reply);

 private:
  Answer<Value> answer_;
};

// The shell's text inserter as the session's. Neither operation has a time
// limit of its own: the session's watchdog destroys the awaiting coroutine,
// and the reply then reports itself cancelled. A failure of the shell's call
// or a reply let go unanswered ends the write invalidated and the switch
// unavailable.
class InserterBridge final : public session::ports::TextInserter {
 public:
  explicit InserterBridge(std::shared_ptr<generated::TextInserter> shell) : shell_(std::move(shell)) {}

  boost::asio::awaitable<session::execution::ActionExecution> execute(
      protocol::generated::DictationAction action, session::target::CapturedTarget target,
      session::target::RevalidationSnapshot snapshot, session::target::TargetSignals signals,
      std::shared_ptr<session::execution::ActionLease> lease) override;

  boost::asio::awaitable<session::ports::SwitchReply> switch_inserted(session::target::CapturedTarget target,
                                                                      std::string expected, std::string replacement,
                                                                      session::target::ContextGrant grant) override;

  friend std::ostream& operator<<(std::ostream& out, const InserterBridge&) { return out << "InserterBridge"; }

 private:
  std::shared_ptr<generated::TextInserter> shell_;
};

}  // namespace velunor::ffi::ports

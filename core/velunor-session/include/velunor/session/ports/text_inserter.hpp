#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "velunor/protocol/generated/dictation_actions.hpp"
#include "velunor/session/execution/gate.hpp"
#include "velunor/session/execution/lease.hpp"
#include "velunor/session/ports/switch_reply.hpp"
#include "velunor/session/target/captured_target.hpp"
#include "velunor/session/target/context_preferences.hpp"
#include "velunor/session/target/focus_watch.hpp"
#include "velunor/session/target/revalidation.hpp"

namespace velunor::session::ports {

// The shell's writer of planned actions into the target application.
class TextInserter {
 public:
  virtual ~TextInserter() = default;

  virtual boost::asio::awaitable<execution::ActionExecution> execute(protocol::generated::DictationAction action,
                                                                     target::CapturedTarget target,
                                                                     target::RevalidationSnapshot snapshot,
                                                                     target::TargetSignals signals,
                                                                     std::shared_ptr<execution::ActionLease> lease) = 0;

  // Replaces the expected text, as written, with the replacement text.
  virtual boost::asio::awaitable<SwitchReply> switch_inserted(target::CapturedTarget target, std::string expected,
                                                              std::string replacement, target::ContextGrant grant) = 0;
};

}  // namespace velunor::session::ports

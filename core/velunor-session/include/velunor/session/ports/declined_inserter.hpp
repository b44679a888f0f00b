#pragma once

#include <string>

#include "velunor/session/ports/text_inserter.hpp"

namespace velunor::session::ports {

// The inserter used when the shell gives none: every planned write fails as
// unsupported and no field is touched.
class DeclinedInserter final : public TextInserter {
 public:
  boost::asio::awaitable<execution::ActionExecution> execute(protocol::generated::DictationAction action,
                                                             target::CapturedTarget target,
                                                             target::RevalidationSnapshot snapshot,
                                                             target::TargetSignals signals,
                                                             std::shared_ptr<execution::ActionLease> lease) override;

  boost::asio::awaitable<SwitchReply> switch_inserted(target::CapturedTarget target, std::string expected,
                                                      std::string replacement, target::ContextGrant grant) override;

  std::string debug() const { return "DeclinedInserter"; }
};

}  // namespace velunor::session::ports

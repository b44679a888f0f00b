#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "velunor/protocol/generated/action_result.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

namespace velunor::protocol::live {

// The action a result is about, with the revision the client observed.
struct ActionSubject {
  generated::ActionId action_id;
  std::optional<std::int64_t> observed_revision;

  // ActionSubject { action_id: ..., observed_revision: Some(3) }
  std::string debug() const;

  friend bool operator==(const ActionSubject&, const ActionSubject&) = default;
};

// The result of each kind for the subject, built through its validating
// constructor: a negative observed revision is refused with that
// constructor's failure.
std::expected<generated::ActionResult, runtime::DecodeError> failed_result(const ActionSubject& subject,
                                                                           generated::ActionFailureReason reason);
std::expected<generated::ActionResult, runtime::DecodeError> unverified_result(const ActionSubject& subject,
                                                                               generated::UnverifiedReason reason);
std::expected<generated::ActionResult, runtime::DecodeError> stale_result(const ActionSubject& subject,
                                                                          generated::StaleReason reason);

// The action id and observed revision of whichever result it is.
ActionSubject subject_of(const generated::ActionResult& result);

}  // namespace velunor::protocol::live

#include "velunor/protocol/live/action_result.hpp"

#include <utility>
#include <variant>

#include "velunor/protocol/runtime/codec.hpp"

namespace velunor::protocol::live {

namespace {

template <class Member>
std::expected<generated::ActionResult, runtime::DecodeError> result(std::expected<Member, runtime::DecodeError> made) {
  if (!made) return std::unexpected(std::move(made.error()));
  return generated::ActionResult(std::move(*made));
}

}  // namespace

std::string ActionSubject::debug() const {
  namespace codec = runtime::codec;
  return codec::debug_record("ActionSubject", {
                                                  {"action_id", codec::debug(action_id)},
                                                  {"observed_revision", codec::debug(observed_revision)},
                                              });
}

std::expected<generated::ActionResult, runtime::DecodeError> failed_result(const ActionSubject& subject,
                                                                           generated::ActionFailureReason reason) {
  return result(generated::ActionFailed::make(subject.action_id, subject.observed_revision, reason));
}

std::expected<generated::ActionResult, runtime::DecodeError> unverified_result(const ActionSubject& subject,
                                                                               generated::UnverifiedReason reason) {
  return result(generated::ActionUnverified::make(subject.action_id, subject.observed_revision, reason));
}

std::expected<generated::ActionResult, runtime::DecodeError> stale_result(const ActionSubject& subject,
                                                                          generated::StaleReason reason) {
  return result(generated::ActionStale::make(subject.action_id, subject.observed_revision, reason));
}

ActionSubject subject_of(const generated::ActionResult& result) {
  return std::visit(
      [](const auto& member) {
        return ActionSubject{member.action_id(), member.observed_revision()};
      },
      result.value());
}

}  // namespace velunor::protocol::live

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "velunor/client/policy/application_policy_access.hpp"
#include "velunor/protocol/generated/dictation_actions.hpp"
#include "velunor/protocol/views/application_restriction_view.hpp"
#include "velunor/session/attempt/phase.hpp"
#include "velunor/session/target/cleared_target.hpp"

// The texts an ended dictation leaves for the user to copy, and the
// application policy they stay tied to.
namespace velunor::session {

// Where a kept text came from: the application, and the policy in force when
// the dictation ended. Any later change of either withdraws the text.
struct RecoveryScope {
  std::string policy_key;
  // The access's epoch; 0 without an access.
  std::uint64_t epoch = 0;
  std::optional<protocol::views::RestrictionIdentity> restriction;

  // The scope of a text dictated into the target; none when its policy key
  // cannot be built.
  static std::optional<RecoveryScope> of(const target::TargetFacts& facts,
                                         const client::policy::ApplicationPolicyAccess* access);

  friend bool operator==(const RecoveryScope&, const RecoveryScope&) = default;
};

// The final transcript of the last dictation and, when it was written, what
// and where.
struct LastHeard {
  std::string heard;
  std::optional<RecoveryScope> scope;
  std::optional<std::string> written;
  std::optional<target::ClearedTarget> target;
  // The serial of the dictation.
  std::uint64_t hold_number = 0;
};

namespace recovery {

// Whether a kept text may still be copied: always without an access; never
// without a scope, after the access's epoch moved or its restriction view
// changed; otherwise when the policy allows pasting into the application.
bool recovery_allowed(const std::optional<RecoveryScope>& scope, const client::policy::ApplicationPolicyAccess* access);

// The texts an attempt that ended with the terminal keeps, before any scope.
struct Kept {
  // What should have gone into the field.
  std::optional<std::string> recovery;
  // The final transcript, when it holds anything but white space; for a
  // failure before the final transcript, the latest partial one.
  std::optional<std::string> heard;

  friend bool operator==(const Kept&, const Kept&) = default;
};

// The recovery text is the planned text, else the final transcript, else the
// latest partial transcript that holds anything but white space, so that a
// dictation cut off before its final text still leaves its words.
Kept kept(const DictationTerminal& terminal, const std::optional<protocol::generated::DictationAction>& planned,
          const std::optional<std::u16string>& final_text, const std::optional<std::u16string>& latest_partial);

// Whether the text holds anything but white space.
bool has_content(std::u16string_view text);

}  // namespace recovery

}  // namespace velunor::session

#pragma once

#include <expected>
#include <span>
#include <vector>

#include "velunor/protocol/generated/application_policy.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

// Normalisation of the denials of an application policy: one denial per
// application, whatever the order and repetition of the input.
namespace velunor::protocol::views::application_policy {

// Each macOS bundle id and Windows package family name is lower-cased and
// its identity rebuilt from those members alone (additional members are
// dropped); denials whose identities then have the same comparison key are
// merged, the identity of the last of them kept and their operations united.
// The result lists one denial per key in ascending byte order of the key,
// each with its operations in declaration order. A failed rebuild is
// returned.
std::expected<std::vector<generated::ApplicationDenial>, runtime::DecodeError> normalized(
    std::span<const generated::ApplicationDenial> denials);

// The same policy with its rules normalised; the policy is rebuilt through
// its validating constructor.
std::expected<generated::ApplicationPolicy, runtime::DecodeError> normalized(
    const generated::ApplicationPolicy& policy);

}  // namespace velunor::protocol::views::application_policy

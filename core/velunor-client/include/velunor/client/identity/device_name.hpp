#pragma once

#include <expected>

#include "velunor/client/error/client_error.hpp"
#include "velunor/protocol/generated/identity.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::client::identity {

namespace enrollment {

// Whether the character is a control or format character (general category
// Cc or Cf), as the protocol's "no controls" text rule judges it; also true
// when the rule cannot judge it.
bool is_control_or_format(char32_t character);

}  // namespace enrollment

// The device name sent at enrolment, made from the computer's host name:
// control and format characters dropped, trimmed, cut to 64 characters,
// trimmed again, "Mac" when nothing is left. Local(invalidInput) when the
// name's schema refuses the result.
std::expected<protocol::generated::DeviceName, error::ClientError> device_name(
    const protocol::runtime::NativeText& host_name);

}  // namespace velunor::client::identity

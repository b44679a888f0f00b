#pragma once

#include "velunor/client/error/client_error.hpp"

namespace velunor::client::live {

// What a live-channel request answers when it was built wrongly (a zero
// limit or deadline, a missing TLS setting, a malformed upgrade): the
// caller's configuration, not the network, is at fault.
inline error::ClientError configuration_failure() {
  return error::ClientError::local(error::LocalFailure::configuration);
}

}  // namespace velunor::client::live

#pragma once

#include "velunor/ffi/call_frame.hpp"
#include "velunor/ffi/handles/account.hpp"
#include "velunor/ffi/handles/handle_call.hpp"
#include "velunor/protocol/generated/identity.hpp"

namespace velunor::ffi::handles {

// A test core's removal of one of the account's devices through the paths
// the screens take, so that the server, the snapshot cache and the local
// credentials agree afterwards. Only the testing core library makes one.
class CoreTestingDevices {
 public:
  virtual ~CoreTestingDevices() = default;
  // Under the platform contract: management must be allowed, and the
  // platform support must not change while the server revokes.
  virtual AsyncWork<ClientResult<void>> remove(protocol::generated::DeviceId id, Token cancel) const = 0;
  // The legacy revocation: no local check, the server decides.
  virtual AsyncWork<ClientResult<void>> remove_cached(protocol::generated::DeviceId id, Token cancel) const = 0;
};

}  // namespace velunor::ffi::handles

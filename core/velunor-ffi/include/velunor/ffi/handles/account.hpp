#pragma once

#include <memory>
#include <optional>
#include <string>

#include "velunor/async/core_runtime.hpp"
#include "velunor/client/enrollment/device_enrollment.hpp"
#include "velunor/ffi/call_frame.hpp"
#include "velunor/ffi/cancel/cancel_token.hpp"
#include "velunor/ffi/core/client_parts.hpp"
#include "velunor/ffi/generated/client_handles.hpp"
#include "velunor/ffi/handles/handle_call.hpp"
#include "velunor/protocol/generated/devices.hpp"
#include "velunor/protocol/generated/identity.hpp"

namespace velunor::ffi::handles {

using Token = std::optional<std::shared_ptr<cancel::CancelToken>>;

// The enrolment flow over the client parts: their control client, the
// platform control client over their cache and coordinator, and the
// device credentials.
client::enrollment::DeviceEnrollment enrollment_of(const core::ClientParts& parts);

// The account's devices from a bootstrap; validated under the platform
// contract only when its management is not read-only.
generated::AccountBootstrap account_bootstrap_from(const client::snapshots::PolicySnapshot& snapshot);

// Account work without a screen: the bootstrap under either contract,
// enrolment, enrolment with one repair, and sign-out. Each call works on its
// own copies of the parts, so calls may overlap.
class CoreAccount {
 public:
  CoreAccount(core::ClientParts parts, std::shared_ptr<async::CoreRuntime> runtime)
      : parts_(std::move(parts)), runtime_(std::move(runtime)) {}

  // With `retry`, the server's contract is discovered again first.
  AsyncWork<ClientResult<generated::AccountBootstrap>> bootstrap(bool retry, Token cancel) const;
  // The legacy-contract bootstrap, recorded in the cache and settled.
  AsyncWork<ClientResult<generated::AccountBootstrap>> policy_bootstrap(Token cancel) const;
  // One enrolment: no new key, no repair.
  AsyncWork<ClientResult<protocol::generated::PlatformDevice>> enroll_device(protocol::generated::DeviceName name,
                                                                             std::optional<std::string> os_version,
                                                                             Token cancel) const;
  // An enrolment the server refuses as an unknown or an already enrolled
  // device is repaired once: the credentials go and one more enrolment is
  // made.
  AsyncWork<ClientResult<protocol::generated::PlatformDevice>> ensure_enrolled(protocol::generated::DeviceName name,
                                                                               std::optional<std::string> os_version,
                                                                               Token cancel) const;
  AsyncWork<ClientResult<void>> sign_out() const;

 private:
  core::ClientParts parts_;
  std::shared_ptr<async::CoreRuntime> runtime_;
};

}  // namespace velunor::ffi::handles

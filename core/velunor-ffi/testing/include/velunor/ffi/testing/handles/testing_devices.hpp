#pragma once

#include <memory>

#include "velunor/async/core_runtime.hpp"
#include "velunor/ffi/core/client_parts.hpp"
#include "velunor/ffi/handles/testing_devices.hpp"

namespace velunor::ffi::testing {

// The device removal of a test core, over its own copy of the client parts:
// each call runs as one task on the core's runtime, raced against its token.
class TestingDevices final : public handles::CoreTestingDevices {
 public:
  TestingDevices(core::ClientParts parts, std::shared_ptr<async::CoreRuntime> runtime)
      : parts_(std::move(parts)), runtime_(std::move(runtime)) {}

  // The caching control client's platform revocation: this device's id read
  // first, management authorised under the generation read, the generation
  // checked again after the server's answer, then the cache told, the
  // outcome settled and, for this very device, the credentials destroyed.
  AsyncWork<handles::ClientResult<void>> remove(protocol::generated::DeviceId id, handles::Token cancel) const override;
  // The same without the management and generation checks.
  AsyncWork<handles::ClientResult<void>> remove_cached(protocol::generated::DeviceId id,
                                                       handles::Token cancel) const override;

 private:
  core::ClientParts parts_;
  std::shared_ptr<async::CoreRuntime> runtime_;
};

}  // namespace velunor::ffi::testing

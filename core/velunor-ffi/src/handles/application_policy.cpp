#include "velunor/ffi/handles/application_policy.hpp"

#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::ffi::handles {

bool CoreApplicationPolicy::allows(std::string bundle_id,
                                   std::vector<protocol::generated::ApplicationPolicyOperation> operations) const {
  const auto key = protocol::runtime::NativeText::from_text(bundle_id);
  return access_->allows(key.units, operations);
}

}  // namespace velunor::ffi::handles

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "velunor/client/policy/application_policy_access.hpp"
#include "velunor/protocol/generated/application_policy.hpp"

namespace velunor::ffi::handles {

// Whether the server's application policy lets the system write into an
// application with the given operations, as its published view says now.
class CoreApplicationPolicy {
 public:
  explicit CoreApplicationPolicy(std::shared_ptr<client::policy::ApplicationPolicyAccess> access)
      : access_(std::move(access)) {}

  bool allows(std::string bundle_id, std::vector<protocol::generated::ApplicationPolicyOperation> operations) const;

 private:
  std::shared_ptr<client::policy::ApplicationPolicyAccess> access_;
};

}  // namespace velunor::ffi::handles

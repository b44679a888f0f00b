#include "velunor/session/target/reliability_codes.hpp"

#include "velunor/protocol/bundled/reliability_applications.hpp"

namespace velunor::session::target {

namespace generated = protocol::generated;

namespace {

// The reliability role of the same name.
generated::ReliabilityTargetRole reliability_role(generated::TargetRole role) noexcept {
  using Role = generated::ReliabilityTargetRole;
  switch (role.value()) {
    case generated::TargetRole::textField:
      return Role::textField;
    case generated::TargetRole::textArea:
      return Role::textArea;
    case generated::TargetRole::searchField:
      return Role::searchField;
    case generated::TargetRole::comboBox:
      return Role::comboBox;
    case generated::TargetRole::webContent:
      return Role::webContent;
    case generated::TargetRole::other:
      break;
  }
  return Role::other;
}

}  // namespace

ReliabilityTargetCodes ReliabilityTargetCodes::of(std::optional<std::string_view> bundle_id,
                                                  generated::ReliabilityTargetRole role) {
  ReliabilityTargetCodes codes;
  codes.target_role = role;
  if (bundle_id) {
    const auto classified = protocol::bundled::ReliabilityApplications::classify(*bundle_id);
    codes.supported_app = classified.supported_app;
    codes.app_class = classified.app_class;
  }
  return codes;
}

ReliabilityTargetCodes ReliabilityTargetCodes::of(const target::CapturedTarget& target) {
  std::optional<std::string_view> bundle_id;
  if (!target.facts.keyboard) bundle_id = target.facts.bundle_id;
  return of(bundle_id, reliability_role(target.facts.role));
}

std::ostream& operator<<(std::ostream& out, const ReliabilityTargetCodes& codes) {
  return out << "ReliabilityTargetCodes { supported_app: " << codes.supported_app << ", app_class: " << codes.app_class
             << ", target_role: " << codes.target_role << " }";
}

}  // namespace velunor::session::target

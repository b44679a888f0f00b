#include "velunor/protocol/bundled/application_policy.hpp"

#include <string_view>
#include <utility>

#include "velunor/protocol/views/application.hpp"
#include "velunor/protocol/views/application_policy.hpp"

namespace velunor::protocol::bundled {
namespace {

using generated::ApplicationDenial;
using generated::ApplicationPolicyOperation;
using generated::PlatformApplication;
using runtime::NativeText;

std::expected<PlatformApplication, runtime::DecodeError> mac_application(std::string_view bundle_id) {
  auto made = generated::MacApplication::make(NativeText::from_text(bundle_id), {});
  if (!made) return std::unexpected(std::move(made.error()));
  return PlatformApplication(std::move(*made));
}

std::expected<ApplicationDenial, runtime::DecodeError> denial(
    std::expected<PlatformApplication, runtime::DecodeError> application, ApplicationPolicyOperation operation) {
  if (!application) return std::unexpected(std::move(application.error()));
  return ApplicationDenial::make(std::move(*application), {operation});
}

}  // namespace

std::expected<std::vector<ApplicationDenial>, runtime::DecodeError> BundledApplicationPolicy::denials() {
  // Terminal's two rows meet in one denial when normalised.
  auto rows = {
      denial(mac_application("com.microsoft.Word"), ApplicationPolicyOperation::replaceSelection),
      denial(mac_application("com.apple.Terminal"), ApplicationPolicyOperation::directInsert),
      denial(views::application::macos(NativeText::from_text("com.apple.Terminal")),
             ApplicationPolicyOperation::replaceSelection),
  };
  std::vector<ApplicationDenial> built;
  for (const auto& row : rows) {
    if (!row) return std::unexpected(row.error());
    built.push_back(*row);
  }
  return views::application_policy::normalized(built);
}

}  // namespace velunor::protocol::bundled

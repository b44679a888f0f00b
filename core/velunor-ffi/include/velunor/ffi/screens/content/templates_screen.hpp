#pragma once

#include <memory>
#include <optional>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/features/templates/templates_host.hpp"
#include "velunor/ffi/core/client_parts.hpp"
#include "velunor/ffi/generated/settings_port_interfaces.hpp"
#include "velunor/ffi/screens/parts/hosted_screen.hpp"
#include "velunor/ffi/screens/parts/screen_parts.hpp"

namespace velunor::ffi::screens::content {

using TemplatesHosted = HostedScreen<features::templates::TemplatesHost, features::generated::TemplatesIntent,
                                     features::generated::TemplatesState>;

// The templates pane as the shell holds it.
class TemplatesScreen final : public TemplatesHosted {
 public:
  // Without client parts the pane has no source. `preview` is empty in a
  // core without a dictation session.
  static std::shared_ptr<TemplatesScreen> spawn(const async::RuntimeHandle& runtime,
                                                const std::optional<core::ClientParts>& client,
                                                const ScreenParts& parts,
                                                std::shared_ptr<generated::AppChooser> chooser,
                                                std::shared_ptr<generated::AppNames> names,
                                                features::templates::VoiceTry preview);

 private:
  using TemplatesHosted::TemplatesHosted;
};

}  // namespace velunor::ffi::screens::content

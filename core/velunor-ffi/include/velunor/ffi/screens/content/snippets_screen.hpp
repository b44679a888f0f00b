#pragma once

#include <memory>
#include <optional>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/features/snippets/snippets_host.hpp"
#include "velunor/ffi/core/client_parts.hpp"
#include "velunor/ffi/screens/parts/hosted_screen.hpp"
#include "velunor/ffi/screens/parts/screen_parts.hpp"

namespace velunor::ffi::screens::content {

using SnippetsHosted = HostedScreen<features::snippets::SnippetsHost, features::generated::SnippetsIntent,
                                    features::generated::SnippetsState>;

// The snippets pane as the shell holds it.
class SnippetsScreen final : public SnippetsHosted {
 public:
  // Without client parts the pane has no source and times its waits on the
  // system clock. On a phone the editor is a sheet over the list.
  static std::shared_ptr<SnippetsScreen> spawn(const async::RuntimeHandle& runtime,
                                               const std::optional<core::ClientParts>& client,
                                               const ScreenParts& parts);

 private:
  using SnippetsHosted::SnippetsHosted;
};

}  // namespace velunor::ffi::screens::content

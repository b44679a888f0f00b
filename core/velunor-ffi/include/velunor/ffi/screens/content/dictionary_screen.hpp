#pragma once

#include <memory>
#include <optional>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/features/dictionary/dictionary_host.hpp"
#include "velunor/ffi/core/client_parts.hpp"
#include "velunor/ffi/screens/parts/hosted_screen.hpp"
#include "velunor/ffi/screens/parts/screen_parts.hpp"

namespace velunor::ffi::screens::content {

using DictionaryHosted = HostedScreen<features::dictionary::DictionaryHost, features::generated::DictionaryIntent,
                                      features::generated::DictionaryState>;

// The dictionary pane as the shell holds it.
class DictionaryScreen final : public DictionaryHosted {
 public:
  // Without client parts the pane has no source and times its waits on the
  // system clock.
  static std::shared_ptr<DictionaryScreen> spawn(const async::RuntimeHandle& runtime,
                                                 const std::optional<core::ClientParts>& client,
                                                 const ScreenParts& parts);

 private:
  using DictionaryHosted::DictionaryHosted;
};

}  // namespace velunor::ffi::screens::content

#pragma once

#include <memory>
#include <optional>

#include "velunor/async/core_runtime.hpp"
#include "velunor/client/preferences/preferences_patch.hpp"
#include "velunor/ffi/call_frame.hpp"
#include "velunor/ffi/cancel/cancel_token.hpp"
#include "velunor/ffi/core/client_parts.hpp"
#include "velunor/ffi/generated/core_events.hpp"
#include "velunor/ffi/handles/handle_call.hpp"
#include "velunor/protocol/generated/preferences.hpp"

namespace velunor::ffi::handles {

// The user's server-held preferences: what the cache holds, a fresh read
// and a change, both answers recorded in the cache under a stamp drawn
// before the request, so that a slower answer never replaces a newer one.
class CorePreferences {
 public:
  using Token = std::optional<std::shared_ptr<cancel::CancelToken>>;

  CorePreferences(core::ClientParts parts, std::shared_ptr<async::CoreRuntime> runtime)
      : parts_(std::move(parts)), runtime_(std::move(runtime)) {}

  // None when nothing is cached, nobody is signed in, or the cache could
  // not be read at all; never a failure.
  AsyncWork<std::optional<generated::CachedPreferences>> cached() const;
  AsyncWork<ClientResult<protocol::generated::Preferences>> cached_preferences(Token cancel) const;
  // A change whose outcome is in doubt, or that the server refused as a
  // conflict, leaves no cached preferences behind.
  AsyncWork<ClientResult<protocol::generated::Preferences>> cached_update_preferences(
      client::preferences::PreferencesPatch patch, Token cancel) const;

 private:
  core::ClientParts parts_;
  std::shared_ptr<async::CoreRuntime> runtime_;
};

}  // namespace velunor::ffi::handles

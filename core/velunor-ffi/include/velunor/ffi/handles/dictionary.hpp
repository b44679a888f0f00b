#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "velunor/async/core_runtime.hpp"
#include "velunor/client/dictionary/dictionary_client.hpp"
#include "velunor/ffi/call_frame.hpp"
#include "velunor/ffi/cancel/cancel_token.hpp"
#include "velunor/ffi/core/client_parts.hpp"
#include "velunor/ffi/handles/handle_call.hpp"

namespace velunor::ffi::handles {

// The user's whole dictionary, or its matches, in one call.
class CoreDictionary {
 public:
  using Token = std::optional<std::shared_ptr<cancel::CancelToken>>;

  CoreDictionary(core::ClientParts parts, std::shared_ptr<async::CoreRuntime> runtime)
      : parts_(std::move(parts)), runtime_(std::move(runtime)) {}

  // Page after page, as the server orders them; a cancel during any page
  // leaves no partial listing.
  AsyncWork<ClientResult<client::dictionary::DictionaryListing>> listing(client::dictionary::DictionarySearch search,
                                                                         std::int64_t page_size, Token cancel) const;

 private:
  core::ClientParts parts_;
  std::shared_ptr<async::CoreRuntime> runtime_;
};

}  // namespace velunor::ffi::handles

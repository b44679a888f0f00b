#include "velunor/ffi/handles/dictionary.hpp"

#include <utility>

#include "velunor/ffi/cancel/cancellable.hpp"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::ffi::handles {

namespace {

using client::dictionary::DictionaryClient;
using client::dictionary::DictionaryListing;

boost::asio::awaitable<ClientResult<DictionaryListing>> listed(DictionaryClient dictionary,
                                                               client::dictionary::DictionarySearch search,
                                                               std::int64_t page_size) {
  auto listing = dictionary.listing_paged(std::move(search), page_size);
  co_return co_await std::move(listing);
}

}  // namespace

AsyncWork<ClientResult<DictionaryListing>> CoreDictionary::listing(client::dictionary::DictionarySearch search,
                                                                   std::int64_t page_size, Token cancel) const {
  DictionaryClient dictionary(parts_.control, parts_.credentials);
  return handle_call(
      runtime_, cancel::cancellable(std::move(cancel), listed(std::move(dictionary), std::move(search), page_size)));
}

}  // namespace velunor::ffi::handles

#pragma once

#include <boost/asio/awaitable.hpp>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "velunor/client/control/control_client.hpp"
#include "velunor/client/dictionary/text_refusal.hpp"
#include "velunor/client/request_body/validated.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/protocol/text/measures.hpp"

// What the dictionary and snippets clients share: listings gathered over a
// bounded number of pages, the search text a lookup lists with, and the
// reading of a typed search text. Only the wire types differ.
namespace velunor::client::dictionary::listing {

// The longest search text a listing query carries, in UTF-16 code units.
inline constexpr std::size_t kSearchLimit = 64;

// How many pages one listing may request: 500 divided by the page size (a
// size below 2 counting as 1), plus 2.
constexpr std::int64_t page_budget(std::int64_t page_size) noexcept {
  return 500 / std::max<std::int64_t>(page_size, 1) + 2;
}

// A control client's call for one page of a listing.
template <class Page, class Query>
using PageCall = boost::asio::awaitable<control::ControlClient::Result<Page>> (control::ControlClient::*)(Query) const;

template <class Item>
struct Gathered {
  std::vector<Item> items;
  // The first page's total; later pages' totals are ignored.
  std::int64_t total = 0;
};

template <class Page>
using ItemOf = typename std::remove_cvref_t<decltype(std::declval<Page>().items())>::value_type;

// Every page of a listing, following each page's next cursor until a page
// has none. A query the wire type refuses is Local(invalidInput); a failed
// page ends the listing and drops what was gathered; a cursor on the last
// page the budget allows is ProtocolViolation.
template <class Page, class Query>
boost::asio::awaitable<std::expected<Gathered<ItemOf<Page>>, error::ClientError>> gathered(
    const control::ControlClient& client, PageCall<Page, Query> fetch,
    std::optional<protocol::runtime::NativeText> search, std::int64_t page_size) {
  const std::int64_t budget = page_budget(page_size);
  Gathered<ItemOf<Page>> listing;
  std::optional<protocol::generated::Cursor> cursor;
  for (std::int64_t requested = 0;;) {
    auto query = Query::make(cursor, page_size, search);
    if (!query) co_return std::unexpected(error::ClientError::local(error::LocalFailure::invalidInput));
    auto fetching = (client.*fetch)(std::move(*query));
    auto page = co_await std::move(fetching);
    ++requested;
    if (!page) co_return std::unexpected(std::move(page.error()));
    if (requested == 1) listing.total = page->total();
    listing.items.insert(listing.items.end(), page->items().begin(), page->items().end());
    if (!page->next_cursor()) co_return listing;
    if (requested >= budget) co_return std::unexpected(error::ClientError::protocol_violation());
    cursor = page->next_cursor();
  }
}

// The server's count of every item: the total of a one-item page.
template <class Page, class Query>
boost::asio::awaitable<std::expected<std::int64_t, error::ClientError>> counted(const control::ControlClient& client,
                                                                                PageCall<Page, Query> fetch) {
  const std::optional<protocol::generated::Cursor> no_cursor;
  const std::optional<protocol::runtime::NativeText> no_search;
  auto query = Query::make(no_cursor, 1, no_search);
  if (!query) co_return std::unexpected(error::ClientError::local(error::LocalFailure::invalidInput));
  auto reading = (client.*fetch)(std::move(*query));
  auto page = co_await std::move(reading);
  if (!page) co_return std::unexpected(std::move(page.error()));
  co_return page->total();
}

// The text a lookup searches with: the local text itself when a query can
// carry it, else none (the whole listing).
inline std::optional<protocol::runtime::NativeText> search_for(const protocol::runtime::NativeText& local) {
  if (local.units.size() > kSearchLimit) return std::nullopt;
  return local;
}

// A typed search text: none when blank; the text as typed when a query with
// it as its only member survives its canonical round trip; TooLong(64)
// otherwise.
template <class Query>
std::expected<std::optional<protocol::runtime::NativeText>, TextRefusal> typed_search(std::string_view typed) {
  if (protocol::text::trimmed(typed).empty()) return std::nullopt;
  auto text = protocol::runtime::NativeText::from_text(typed);
  const std::optional<protocol::generated::Cursor> no_cursor;
  const std::optional<std::int64_t> no_limit;
  auto query = Query::make(no_cursor, no_limit, text);
  if (!query || !request_body::validated(*query)) return std::unexpected(TextRefusal::too_long(kSearchLimit));
  return text;
}

}  // namespace velunor::client::dictionary::listing

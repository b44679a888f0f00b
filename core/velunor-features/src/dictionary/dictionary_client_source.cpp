#include "velunor/features/dictionary/dictionary_client_source.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace velunor::features::dictionary {

using client::dictionary::DictionarySearch;
using protocol::runtime::NativeText;

boost::asio::awaitable<Answer<DictionaryListing>> DictionaryClientSource::listing(std::optional<std::string> search,
                                                                                  std::uint64_t limit) const {
  const DictionarySearch searched =
      search ? DictionarySearch::with(NativeText::from_text(*search)) : DictionarySearch::all();
  // A page size the client refuses stays refused rather than wrapping round.
  const auto page_size = static_cast<std::int64_t>(
      std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
  auto call = client_.listing_paged(searched, page_size);
  co_return co_await std::move(call);
}

boost::asio::awaitable<Answer<std::int64_t>> DictionaryClientSource::count() const {
  auto call = client_.count();
  co_return co_await std::move(call);
}

boost::asio::awaitable<Answer<Entry>> DictionaryClientSource::create(std::string text) const {
  auto call = client_.create_raw(std::move(text));
  co_return co_await std::move(call);
}

boost::asio::awaitable<Answer<Entry>> DictionaryClientSource::rename(Entry entry, std::string text) const {
  auto call = client_.rename_raw(entry.entry_id(), std::move(text));
  co_return co_await std::move(call);
}

boost::asio::awaitable<Answer<void>> DictionaryClientSource::remove(Entry entry) const {
  auto call = client_.remove(entry.entry_id());
  co_return co_await std::move(call);
}

boost::asio::awaitable<Answer<DictionaryMatch>> DictionaryClientSource::lookup(Phrase phrase,
                                                                               std::optional<EntryId> excluded) const {
  auto call = client_.lookup(NativeText::from_text(phrase.text()), std::move(excluded));
  co_return co_await std::move(call);
}

void DictionaryClientSource::write_debug(std::ostream& out) const {
  out << "DictionaryClientSource { client: " << client_ << " }";
}

}  // namespace velunor::features::dictionary

#include "velunor/features/snippets/snippets_client_source.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace velunor::features::snippets {

using protocol::runtime::NativeText;

// The calls are named before they are awaited: GCC 12 destroys a captured
// temporary of a co_await twice.

boost::asio::awaitable<Answer<SnippetListing>> SnippetsClientSource::listing(std::optional<std::string> query,
                                                                             std::uint64_t limit) const {
  std::optional<NativeText> search;
  if (query) search = NativeText::from_text(*query);
  // A page size the client refuses stays refused rather than wrapping round.
  const auto page_size = static_cast<std::int64_t>(
      std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
  auto call = client_.listing_paged(std::move(search), page_size);
  co_return co_await std::move(call);
}

boost::asio::awaitable<Answer<std::int64_t>> SnippetsClientSource::count() const {
  auto call = client_.count();
  co_return co_await std::move(call);
}

boost::asio::awaitable<Answer<Snippet>> SnippetsClientSource::create(std::string trigger, std::string expansion) const {
  auto call = client_.create_raw(std::move(trigger), std::move(expansion));
  co_return co_await std::move(call);
}

boost::asio::awaitable<Answer<Snippet>> SnippetsClientSource::update(Snippet snippet,
                                                                     std::optional<std::string> trigger,
                                                                     std::optional<std::string> expansion) const {
  auto call = client_.update_raw(snippet.snippet_id(), std::move(trigger), std::move(expansion));
  co_return co_await std::move(call);
}

boost::asio::awaitable<Answer<void>> SnippetsClientSource::remove(Snippet snippet) const {
  auto call = client_.remove(snippet.snippet_id());
  co_return co_await std::move(call);
}

boost::asio::awaitable<Answer<SnippetMatch>> SnippetsClientSource::lookup(client::snippets::CheckedSnippet checked,
                                                                          std::optional<SnippetId> excluded) const {
  auto call = client_.lookup(NativeText::from_text(checked.first.text()), NativeText::from_text(checked.second.text()),
                             std::move(excluded));
  co_return co_await std::move(call);
}

async::watch::Receiver<std::optional<bool>> SnippetsClientSource::offered() const { return client_.offered(); }

void SnippetsClientSource::write_debug(std::ostream& out) const {
  out << "SnippetsClientSource { client: " << client_ << " }";
}

}  // namespace velunor::features::snippets

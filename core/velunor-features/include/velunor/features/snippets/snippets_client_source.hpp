#pragma once

#include "velunor/client/snippets/snippets_client.hpp"
#include "velunor/features/snippets/snippets_source.hpp"

namespace velunor::features::snippets {

// The snippets source over the snippets client: each operation is one of the
// client's calls, whose failures the device credentials see first.
class SnippetsClientSource final : public SnippetsSource {
 public:
  explicit SnippetsClientSource(client::snippets::SnippetsClient client) : client_(std::move(client)) {}

  boost::asio::awaitable<Answer<SnippetListing>> listing(std::optional<std::string> query,
                                                         std::uint64_t limit) const override;
  boost::asio::awaitable<Answer<std::int64_t>> count() const override;
  boost::asio::awaitable<Answer<Snippet>> create(std::string trigger, std::string expansion) const override;
  boost::asio::awaitable<Answer<Snippet>> update(Snippet snippet, std::optional<std::string> trigger,
                                                 std::optional<std::string> expansion) const override;
  boost::asio::awaitable<Answer<void>> remove(Snippet snippet) const override;
  boost::asio::awaitable<Answer<SnippetMatch>> lookup(client::snippets::CheckedSnippet checked,
                                                      std::optional<SnippetId> excluded) const override;
  async::watch::Receiver<std::optional<bool>> offered() const override;

  // SnippetsClientSource { client: SnippetsClient { .. } }
  void write_debug(std::ostream& out) const override;

 private:
  client::snippets::SnippetsClient client_;
};

}  // namespace velunor::features::snippets

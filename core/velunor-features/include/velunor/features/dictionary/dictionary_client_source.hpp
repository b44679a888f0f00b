#pragma once

#include "velunor/client/dictionary/dictionary_client.hpp"
#include "velunor/features/dictionary/dictionary_source.hpp"

namespace velunor::features::dictionary {

// The dictionary source over the dictionary client: each operation is one of
// the client's calls, whose failures the device credentials see first.
class DictionaryClientSource final : public DictionarySource {
 public:
  explicit DictionaryClientSource(client::dictionary::DictionaryClient client) : client_(std::move(client)) {}

  boost::asio::awaitable<Answer<DictionaryListing>> listing(std::optional<std::string> search,
                                                            std::uint64_t limit) const override;
  boost::asio::awaitable<Answer<std::int64_t>> count() const override;
  boost::asio::awaitable<Answer<Entry>> create(std::string text) const override;
  boost::asio::awaitable<Answer<Entry>> rename(Entry entry, std::string text) const override;
  boost::asio::awaitable<Answer<void>> remove(Entry entry) const override;
  boost::asio::awaitable<Answer<DictionaryMatch>> lookup(Phrase phrase, std::optional<EntryId> excluded) const override;

  // DictionaryClientSource { client: DictionaryClient { .. } }
  void write_debug(std::ostream& out) const override;

 private:
  client::dictionary::DictionaryClient client_;
};

}  // namespace velunor::features::dictionary

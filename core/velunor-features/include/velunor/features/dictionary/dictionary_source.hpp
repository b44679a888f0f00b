#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "velunor/features/dictionary/dictionary_input.hpp"

namespace velunor::features::dictionary {

// The dictionary pane's view of the server. One object shared by every call
// task, so each operation must be safe to run concurrently with the others.
class DictionarySource {
 public:
  virtual ~DictionarySource() = default;

  // Every entry matching `search` (every entry without one), over pages of
  // `limit`, with the server's total of matches.
  virtual boost::asio::awaitable<Answer<DictionaryListing>> listing(std::optional<std::string> search,
                                                                    std::uint64_t limit) const = 0;
  virtual boost::asio::awaitable<Answer<std::int64_t>> count() const = 0;
  // `text` is the phrase as typed; the server normalises it.
  virtual boost::asio::awaitable<Answer<Entry>> create(std::string text) const = 0;
  virtual boost::asio::awaitable<Answer<Entry>> rename(Entry entry, std::string text) const = 0;
  virtual boost::asio::awaitable<Answer<void>> remove(Entry entry) const = 0;
  // The first entry, other than `excluded`, with the phrase's normalised form.
  virtual boost::asio::awaitable<Answer<DictionaryMatch>> lookup(Phrase phrase,
                                                                 std::optional<EntryId> excluded) const = 0;

  virtual void write_debug(std::ostream& out) const = 0;
};

inline std::ostream& operator<<(std::ostream& out, const DictionarySource& source) {
  source.write_debug(out);
  return out;
}

}  // namespace velunor::features::dictionary

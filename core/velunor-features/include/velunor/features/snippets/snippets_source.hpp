#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "velunor/async/watch.hpp"
#include "velunor/features/snippets/snippets_input.hpp"

namespace velunor::features::snippets {

// The snippets pane's view of the server. One object shared by every call
// task, so each operation must be safe to run concurrently with the others.
class SnippetsSource {
 public:
  virtual ~SnippetsSource() = default;

  // Every snippet matching `query` (every snippet without one), over pages of
  // `limit`, with the server's total.
  virtual boost::asio::awaitable<Answer<SnippetListing>> listing(std::optional<std::string> query,
                                                                 std::uint64_t limit) const = 0;
  virtual boost::asio::awaitable<Answer<std::int64_t>> count() const = 0;
  // The texts as typed.
  virtual boost::asio::awaitable<Answer<Snippet>> create(std::string trigger, std::string expansion) const = 0;
  // Only the texts given change.
  virtual boost::asio::awaitable<Answer<Snippet>> update(Snippet snippet, std::optional<std::string> trigger,
                                                         std::optional<std::string> expansion) const = 0;
  virtual boost::asio::awaitable<Answer<void>> remove(Snippet snippet) const = 0;
  // The first snippet, other than `excluded`, with the trigger's normalised
  // form.
  virtual boost::asio::awaitable<Answer<SnippetMatch>> lookup(client::snippets::CheckedSnippet checked,
                                                              std::optional<SnippetId> excluded) const = 0;
  // Whether snippets are offered to the account; none until it is known.
  virtual async::watch::Receiver<std::optional<bool>> offered() const = 0;

  virtual void write_debug(std::ostream& out) const = 0;
};

inline std::ostream& operator<<(std::ostream& out, const SnippetsSource& source) {
  source.write_debug(out);
  return out;
}

}  // namespace velunor::features::snippets

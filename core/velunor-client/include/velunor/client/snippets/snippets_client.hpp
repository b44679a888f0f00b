#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "velunor/async/watch.hpp"
#include "velunor/client/control/control_client.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/credentials/device_credentials.hpp"
#include "velunor/client/credentials/observed.hpp"
#include "velunor/protocol/generated/snippets.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::client::snippets {

// All snippets (or all matches) gathered over pages.
struct SnippetListing {
  // In the order the pages returned them.
  std::vector<protocol::generated::Snippet> snippets;
  // The first page's total.
  std::int64_t total = 0;

  friend bool operator==(const SnippetListing&, const SnippetListing&) = default;
};

// Whether a snippet typed on this device is already on the server.
struct SnippetMatch {
  enum class Kind : std::uint8_t {
    // No snippet has the trigger's normalised form.
    Absent,
    // A snippet has exactly this trigger and this expansion.
    Same,
    // A snippet has the normalised trigger, but its spelling or its
    // expansion differs.
    Differs,
  };
  Kind kind = Kind::Absent;
  // The snippet found; none when Absent.
  std::optional<protocol::generated::Snippet> snippet;

  friend bool operator==(const SnippetMatch&, const SnippetMatch&) = default;
  friend std::ostream& operator<<(std::ostream& out, const SnippetMatch& match);
};

// The snippets as the screens use them, in the dictionary client's shape:
// all of them over bounded pages, the count, create, update, delete and
// lookup, and whether snippets are offered to the account. Every failure is
// shown to the device credentials before it is returned, unchanged.
class SnippetsClient {
 public:
  template <class T>
  using Result = std::expected<T, error::ClientError>;

  // Without credentials, failures are returned without being shown to
  // anyone.
  explicit SnippetsClient(control::ControlClient control,
                          std::optional<credentials::DeviceCredentials> credentials = std::nullopt);

  // Every snippet (or every match for the search text), page by page;
  // page_size from 1 to 100.
  boost::asio::awaitable<Result<SnippetListing>> listing_paged(std::optional<protocol::runtime::NativeText> search,
                                                               std::int64_t page_size) const;
  boost::asio::awaitable<Result<std::int64_t>> count() const;
  // Creates a snippet from the trigger and expansion as typed.
  boost::asio::awaitable<Result<protocol::generated::Snippet>> create_raw(std::string trigger,
                                                                          std::string expansion) const;
  // Changes the trigger, the expansion or both; neither is Local(invalidInput)
  // and nothing is sent.
  boost::asio::awaitable<Result<protocol::generated::Snippet>> update_raw(protocol::generated::SnippetId snippet_id,
                                                                          std::optional<std::string> trigger,
                                                                          std::optional<std::string> expansion) const;
  boost::asio::awaitable<Result<void>> remove(protocol::generated::SnippetId snippet_id) const;
  // The first snippet, in listing order, with the trigger's normalised form,
  // leaving out `left_out` (the snippet being edited).
  boost::asio::awaitable<Result<SnippetMatch>> lookup(protocol::runtime::NativeText trigger,
                                                      protocol::runtime::NativeText expansion,
                                                      std::optional<protocol::generated::SnippetId> left_out) const;
  // A new receiver of whether snippets are offered (unknown until the first
  // bootstrap read); it wakes only on the next publication.
  async::watch::Receiver<control::SnippetsOffer> offered() const;

  // The result unchanged; a failure is first shown to the credentials.
  template <class T>
  boost::asio::awaitable<Result<T>> observed(Result<T> result) const {
    return credentials::observed(credentials_, std::move(result));
  }

  // SnippetsClient { .. }
  friend std::ostream& operator<<(std::ostream& out, const SnippetsClient& client);

 private:
  control::ControlClient control_;
  std::optional<credentials::DeviceCredentials> credentials_;
};

}  // namespace velunor::client::snippets

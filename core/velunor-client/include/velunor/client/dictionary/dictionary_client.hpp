#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "velunor/client/control/control_client.hpp"
#include "velunor/client/dictionary/dictionary_reconciliation.hpp"
#include "velunor/client/dictionary/dictionary_search.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/credentials/device_credentials.hpp"
#include "velunor/client/credentials/observed.hpp"
#include "velunor/protocol/generated/dictionary.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::client::dictionary {

// A whole listing gathered over pages.
struct DictionaryListing {
  // In the order the pages returned them.
  std::vector<protocol::generated::DictionaryEntry> entries;
  // The first page's total.
  std::int64_t total_matches = 0;

  friend bool operator==(const DictionaryListing&, const DictionaryListing&) = default;
};

// The personal dictionary as the screens use it: the whole dictionary over
// bounded pages, the count, create, rename, delete and lookup. Every failure
// is shown to the device credentials before it is returned, so a failure
// that proves the device gone tears its credentials down first; the failure
// itself is returned unchanged. Copies share the control client's handles.
class DictionaryClient {
 public:
  template <class T>
  using Result = std::expected<T, error::ClientError>;

  // Without credentials, failures are returned without being shown to
  // anyone.
  explicit DictionaryClient(control::ControlClient control,
                            std::optional<credentials::DeviceCredentials> credentials = std::nullopt);

  // Every entry (or every match), page by page; page_size from 1 to 100.
  boost::asio::awaitable<Result<DictionaryListing>> listing_paged(DictionarySearch search,
                                                                  std::int64_t page_size) const;
  // The number of entries, as the server counts them.
  boost::asio::awaitable<Result<std::int64_t>> count() const;
  // Creates an entry from the phrase as typed; the server normalises it.
  boost::asio::awaitable<Result<protocol::generated::DictionaryEntry>> create_raw(std::string phrase) const;
  // Renames an entry to the phrase as typed.
  boost::asio::awaitable<Result<protocol::generated::DictionaryEntry>> rename_raw(
      protocol::generated::DictionaryEntryId entry_id, std::string phrase) const;
  boost::asio::awaitable<Result<void>> remove(protocol::generated::DictionaryEntryId entry_id) const;
  // The first entry, in listing order, with the phrase's normalised form,
  // leaving out `left_out` (the entry being edited).
  boost::asio::awaitable<Result<DictionaryMatch>> lookup(
      protocol::runtime::NativeText phrase, std::optional<protocol::generated::DictionaryEntryId> left_out) const;

  // The result unchanged; a failure is first shown to the credentials.
  template <class T>
  boost::asio::awaitable<Result<T>> observed(Result<T> result) const {
    return credentials::observed(credentials_, std::move(result));
  }

  // DictionaryClient { control: ControlClient { .. }, credentials: None }
  friend std::ostream& operator<<(std::ostream& out, const DictionaryClient& client);

 private:
  control::ControlClient control_;
  std::optional<credentials::DeviceCredentials> credentials_;
};

}  // namespace velunor::client::dictionary

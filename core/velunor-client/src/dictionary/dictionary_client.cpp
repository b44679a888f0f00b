#include "velunor/client/dictionary/dictionary_client.hpp"

#include <utility>

#include "dictionary/listing_support.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::client::dictionary {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using error::ClientError;
using protocol::runtime::NativeText;

namespace {

ClientError invalid_input() noexcept { return ClientError::local(error::LocalFailure::invalidInput); }

// The whole listing, failures not yet observed.
asio::awaitable<std::expected<DictionaryListing, ClientError>> gathered(const control::ControlClient& control,
                                                                        DictionarySearch search,
                                                                        std::int64_t page_size) {
  auto gathering = listing::gathered<generated::DictionaryListResponse>(control, &control::ControlClient::dictionary,
                                                                        std::move(search.matching), page_size);
  auto pages = co_await std::move(gathering);
  if (!pages) co_return std::unexpected(std::move(pages.error()));
  co_return DictionaryListing{std::move(pages->items), pages->total};
}

asio::awaitable<std::expected<generated::DictionaryEntry, ClientError>> created(const control::ControlClient& control,
                                                                                std::string phrase) {
  auto raw = generated::RawDictionaryPhrase::make(NativeText::from_text(phrase));
  if (!raw) co_return std::unexpected(invalid_input());
  const std::optional<std::int64_t> no_weight;
  auto request = generated::CreateRawDictionaryEntryRequest::make(std::move(*raw), no_weight);
  if (!request) co_return std::unexpected(invalid_input());
  auto creating = control.create_raw_dictionary_entry(std::move(*request));
  co_return co_await std::move(creating);
}

asio::awaitable<std::expected<generated::DictionaryEntry, ClientError>> renamed(const control::ControlClient& control,
                                                                                generated::DictionaryEntryId entry_id,
                                                                                std::string phrase) {
  const std::optional<std::int64_t> no_weight;
  auto request = generated::UpdateRawDictionaryEntryRequest::make(NativeText::from_text(phrase), no_weight);
  if (!request) co_return std::unexpected(invalid_input());
  auto renaming = control.update_raw_dictionary_entry(std::move(entry_id), std::move(*request));
  co_return co_await std::move(renaming);
}

}  // namespace

DictionaryClient::DictionaryClient(control::ControlClient control,
                                   std::optional<credentials::DeviceCredentials> credentials)
    : control_(std::move(control)), credentials_(std::move(credentials)) {}

asio::awaitable<DictionaryClient::Result<DictionaryListing>> DictionaryClient::listing_paged(
    DictionarySearch search, std::int64_t page_size) const {
  return credentials::observed(credentials_, gathered(control_, std::move(search), page_size));
}

asio::awaitable<DictionaryClient::Result<std::int64_t>> DictionaryClient::count() const {
  return credentials::observed(
      credentials_, listing::counted<generated::DictionaryListResponse>(control_, &control::ControlClient::dictionary));
}

asio::awaitable<DictionaryClient::Result<generated::DictionaryEntry>> DictionaryClient::create_raw(
    std::string phrase) const {
  return credentials::observed(credentials_, created(control_, std::move(phrase)));
}

asio::awaitable<DictionaryClient::Result<generated::DictionaryEntry>> DictionaryClient::rename_raw(
    generated::DictionaryEntryId entry_id, std::string phrase) const {
  return credentials::observed(credentials_, renamed(control_, std::move(entry_id), std::move(phrase)));
}

asio::awaitable<DictionaryClient::Result<void>> DictionaryClient::remove(generated::DictionaryEntryId entry_id) const {
  return credentials::observed(credentials_, control_.delete_dictionary_entry(std::move(entry_id)));
}

asio::awaitable<DictionaryClient::Result<DictionaryMatch>> DictionaryClient::lookup(
    NativeText phrase, std::optional<generated::DictionaryEntryId> left_out) const {
  const auto reconciliation = DictionaryReconciliation::make(std::move(phrase));
  const auto search = reconciliation.search ? DictionarySearch::with(*reconciliation.search) : DictionarySearch::all();
  auto listing_call = listing_paged(search, 100);
  auto listing = co_await std::move(listing_call);
  if (!listing) co_return std::unexpected(std::move(listing.error()));
  for (const auto& entry : listing->entries) {
    if (left_out && entry.entry_id() == *left_out) continue;
    if (entry.normalized_form().text() == reconciliation.normalized) co_return reconciliation.match_entry(entry);
  }
  co_return DictionaryMatch{};
}

std::ostream& operator<<(std::ostream& out, const DictionaryClient& client) {
  return out << "DictionaryClient { control: " << client.control_ << ", credentials: " << client.credentials_ << " }";
}

}  // namespace velunor::client::dictionary

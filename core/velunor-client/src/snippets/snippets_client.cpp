#include "velunor/client/snippets/snippets_client.hpp"

#include <utility>

#include "dictionary/listing_support.hpp"
#include "velunor/protocol/text/measures.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::client::snippets {

namespace asio = boost::asio;
namespace generated = protocol::generated;
namespace listing = dictionary::listing;
using error::ClientError;
using protocol::runtime::NativeText;

namespace {

ClientError invalid_input() noexcept { return ClientError::local(error::LocalFailure::invalidInput); }

asio::awaitable<std::expected<SnippetListing, ClientError>> gathered(const control::ControlClient& control,
                                                                     std::optional<NativeText> search,
                                                                     std::int64_t page_size) {
  auto gathering = listing::gathered<generated::SnippetListResponse>(control, &control::ControlClient::snippets,
                                                                     std::move(search), page_size);
  auto pages = co_await std::move(gathering);
  if (!pages) co_return std::unexpected(std::move(pages.error()));
  co_return SnippetListing{std::move(pages->items), pages->total};
}

asio::awaitable<std::expected<generated::Snippet, ClientError>> created(const control::ControlClient& control,
                                                                        std::string trigger, std::string expansion) {
  auto raw_trigger = generated::RawDictionaryPhrase::make(NativeText::from_text(trigger));
  if (!raw_trigger) co_return std::unexpected(invalid_input());
  auto raw_expansion = generated::RawSnippetExpansion::make(NativeText::from_text(expansion));
  if (!raw_expansion) co_return std::unexpected(invalid_input());
  auto creating = control.create_raw_snippet(
      generated::CreateRawSnippetRequest(std::move(*raw_trigger), std::move(*raw_expansion)));
  co_return co_await std::move(creating);
}

asio::awaitable<std::expected<generated::Snippet, ClientError>> updated(const control::ControlClient& control,
                                                                        generated::SnippetId snippet_id,
                                                                        std::optional<std::string> trigger,
                                                                        std::optional<std::string> expansion) {
  std::optional<NativeText> new_trigger;
  std::optional<NativeText> new_expansion;
  if (trigger) new_trigger = NativeText::from_text(*trigger);
  if (expansion) new_expansion = NativeText::from_text(*expansion);
  auto request = generated::UpdateRawSnippetRequest::make(std::move(new_trigger), std::move(new_expansion));
  if (!request) co_return std::unexpected(invalid_input());
  auto updating = control.update_raw_snippet(std::move(snippet_id), std::move(*request));
  co_return co_await std::move(updating);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const SnippetMatch& match) {
  switch (match.kind) {
    case SnippetMatch::Kind::Absent:
      return out << "Absent";
    case SnippetMatch::Kind::Same:
      return out << "Same(" << *match.snippet << ")";
    case SnippetMatch::Kind::Differs:
      return out << "Differs(" << *match.snippet << ")";
  }
  return out << "Absent";
}

SnippetsClient::SnippetsClient(control::ControlClient control,
                               std::optional<credentials::DeviceCredentials> credentials)
    : control_(std::move(control)), credentials_(std::move(credentials)) {}

asio::awaitable<SnippetsClient::Result<SnippetListing>> SnippetsClient::listing_paged(std::optional<NativeText> search,
                                                                                      std::int64_t page_size) const {
  return credentials::observed(credentials_, gathered(control_, std::move(search), page_size));
}

asio::awaitable<SnippetsClient::Result<std::int64_t>> SnippetsClient::count() const {
  return credentials::observed(
      credentials_, listing::counted<generated::SnippetListResponse>(control_, &control::ControlClient::snippets));
}

asio::awaitable<SnippetsClient::Result<generated::Snippet>> SnippetsClient::create_raw(std::string trigger,
                                                                                       std::string expansion) const {
  return credentials::observed(credentials_, created(control_, std::move(trigger), std::move(expansion)));
}

asio::awaitable<SnippetsClient::Result<generated::Snippet>> SnippetsClient::update_raw(
    generated::SnippetId snippet_id, std::optional<std::string> trigger, std::optional<std::string> expansion) const {
  return credentials::observed(credentials_,
                               updated(control_, std::move(snippet_id), std::move(trigger), std::move(expansion)));
}

asio::awaitable<SnippetsClient::Result<void>> SnippetsClient::remove(generated::SnippetId snippet_id) const {
  return credentials::observed(credentials_, control_.delete_snippet(std::move(snippet_id)));
}

asio::awaitable<SnippetsClient::Result<SnippetMatch>> SnippetsClient::lookup(
    NativeText trigger, NativeText expansion, std::optional<generated::SnippetId> left_out) const {
  const std::string normalized = protocol::text::normalize_phrase(trigger.text());
  auto listing_call = listing_paged(listing::search_for(trigger), 100);
  auto listing = co_await std::move(listing_call);
  if (!listing) co_return std::unexpected(std::move(listing.error()));
  for (const auto& snippet : listing->snippets) {
    if (left_out && snippet.snippet_id() == *left_out) continue;
    if (snippet.normalized_trigger().text() != normalized) continue;
    const bool same = snippet.trigger().value() == trigger && snippet.expansion().value() == expansion;
    co_return SnippetMatch{same ? SnippetMatch::Kind::Same : SnippetMatch::Kind::Differs, snippet};
  }
  co_return SnippetMatch{};
}

async::watch::Receiver<control::SnippetsOffer> SnippetsClient::offered() const { return control_.snippets_offer(); }

std::ostream& operator<<(std::ostream& out, const SnippetsClient&) { return out << "SnippetsClient { .. }"; }

}  // namespace velunor::client::snippets

#include <charconv>
#include <string>
#include <utility>

#include "velunor/client/control/control_client.hpp"
#include "velunor/client/request_body/validated.hpp"
#include "velunor/protocol/library/search_text.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// The dictionary and snippets calls: one page of a listing, create, update
// and delete. Both families share every step but their types.
namespace velunor::client::control {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using error::ClientError;
using http::endpoint_target::PathParameter;
using operations::ControlOperation;
using request_body::validated;

namespace {

// "cursor", "limit" (decimal) and "q", in that order, each only when the
// query holds it.
template <class Query>
OwnedQuery page_pairs(const Query& query) {
  OwnedQuery pairs;
  if (query.cursor()) pairs.emplace_back("cursor", query.cursor()->text());
  if (query.limit()) pairs.emplace_back("limit", std::to_string(*query.limit()));
  if (auto search = protocol::library::q(query)) pairs.emplace_back("q", std::move(*search));
  return pairs;
}

// One page of a listing: the query checked, then sent as query pairs.
template <class Page, class Query>
asio::awaitable<std::expected<Page, ClientError>> page(const ControlClient& client, ControlOperation operation,
                                                       const Query& query) {
  if (auto checked = validated(query); !checked) co_return std::unexpected(std::move(checked.error()));
  auto page_target = ControlClient::target(operation, page_pairs(query));
  if (!page_target) co_return std::unexpected(std::move(page_target.error()));
  auto reading = client.typed<Page>(operation, *page_target);
  co_return co_await std::move(reading);
}

// A create or update under the raw-phrase contract, with the item's id as
// the path parameter when one is given.
template <class Item, class Request>
asio::awaitable<std::expected<Item, ClientError>> raw_write(const ControlClient& client, ControlOperation operation,
                                                            const Request& request,
                                                            std::optional<PathParameter> parameter) {
  auto body = validated(request);
  if (!body) co_return std::unexpected(std::move(body.error()));
  const OwnedQuery contract{{kContractKey, std::string(kLegacyPolicyContract)}};
  std::span<const PathParameter> parameters;
  if (parameter) parameters = std::span<const PathParameter>(&*parameter, 1);
  auto write_target = ControlClient::target(operation, contract, parameters);
  if (!write_target) co_return std::unexpected(std::move(write_target.error()));
  auto writing = client.typed<Item>(operation, *write_target, *body);
  co_return co_await std::move(writing);
}

// A delete by id: no query, an empty body, an empty answer dropped.
asio::awaitable<std::expected<void, ClientError>> removal(const ControlClient& client, ControlOperation operation,
                                                          PathParameter parameter) {
  auto delete_target = ControlClient::target(operation, std::span<const RequestTarget::QueryPair>(),
                                             std::span<const PathParameter>(&parameter, 1));
  if (!delete_target) co_return std::unexpected(std::move(delete_target.error()));
  auto deleting = client.perform(operation, *delete_target, {});
  auto answer = co_await std::move(deleting);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return std::expected<void, ClientError>{};
}

}  // namespace

asio::awaitable<ControlClient::Result<generated::DictionaryListResponse>> ControlClient::dictionary(
    generated::DictionaryListQuery query) const {
  auto reading = page<generated::DictionaryListResponse>(*this, ControlOperation::listDictionary, query);
  co_return co_await std::move(reading);
}

asio::awaitable<ControlClient::Result<generated::DictionaryEntry>> ControlClient::create_raw_dictionary_entry(
    generated::CreateRawDictionaryEntryRequest request) const {
  const std::optional<PathParameter> no_parameter;
  auto writing =
      raw_write<generated::DictionaryEntry>(*this, ControlOperation::createDictionaryEntry, request, no_parameter);
  co_return co_await std::move(writing);
}

asio::awaitable<ControlClient::Result<generated::DictionaryEntry>> ControlClient::update_raw_dictionary_entry(
    generated::DictionaryEntryId entry_id, generated::UpdateRawDictionaryEntryRequest request) const {
  const std::string id = entry_id.text();
  const std::optional<PathParameter> parameter = PathParameter{"entryId", id};
  auto writing =
      raw_write<generated::DictionaryEntry>(*this, ControlOperation::updateDictionaryEntry, request, parameter);
  co_return co_await std::move(writing);
}

asio::awaitable<ControlClient::Result<void>> ControlClient::delete_dictionary_entry(
    generated::DictionaryEntryId entry_id) const {
  const std::string id = entry_id.text();
  auto deleting = removal(*this, ControlOperation::deleteDictionaryEntry, PathParameter{"entryId", id});
  co_return co_await std::move(deleting);
}

asio::awaitable<ControlClient::Result<generated::SnippetListResponse>> ControlClient::snippets(
    generated::SnippetListQuery query) const {
  auto reading = page<generated::SnippetListResponse>(*this, ControlOperation::listSnippets, query);
  co_return co_await std::move(reading);
}

asio::awaitable<ControlClient::Result<generated::Snippet>> ControlClient::create_raw_snippet(
    generated::CreateRawSnippetRequest request) const {
  const std::optional<PathParameter> no_parameter;
  auto writing = raw_write<generated::Snippet>(*this, ControlOperation::createSnippet, request, no_parameter);
  co_return co_await std::move(writing);
}

asio::awaitable<ControlClient::Result<generated::Snippet>> ControlClient::update_raw_snippet(
    generated::SnippetId snippet_id, generated::UpdateRawSnippetRequest request) const {
  const std::string id = snippet_id.text();
  const std::optional<PathParameter> parameter = PathParameter{"snippetId", id};
  auto writing = raw_write<generated::Snippet>(*this, ControlOperation::updateSnippet, request, parameter);
  co_return co_await std::move(writing);
}

asio::awaitable<ControlClient::Result<void>> ControlClient::delete_snippet(generated::SnippetId snippet_id) const {
  const std::string id = snippet_id.text();
  auto deleting = removal(*this, ControlOperation::deleteSnippet, PathParameter{"snippetId", id});
  co_return co_await std::move(deleting);
}

}  // namespace velunor::client::control

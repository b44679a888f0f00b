// The dictionary and the snippets: two lists of the same shape, each item
// unique in its list by its normalised phrase or trigger, which also may not
// be in the other list.
#include <fmt/format.h>

#include "velunor/protocol/generated/dictionary.hpp"
#include "velunor/protocol/generated/snippets.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/service/api/handlers.hpp"
#include "velunor/service/api/refusal.hpp"
#include "velunor/service/api/wire.hpp"
#include "velunor/service/identity/random.hpp"
#include "velunor/service/store/library.hpp"

namespace velunor::service::api::handlers {
namespace {

namespace generated = protocol::generated;
using protocol::json::JsonValue;
using protocol::runtime::NativeText;
using store::library::Item;
using store::library::Shelf;

constexpr std::int64_t kMaxDictionaryEntries = 2000;
constexpr std::int64_t kMaxSnippets = 500;
constexpr std::int64_t kDefaultPage = 50;
constexpr std::int64_t kDefaultWeight = 1;

struct ShelfFacts {
  Shelf shelf;
  Shelf other;
  const char* id_parameter;
  const char* id_member;
  const char* key_member;
  const char* normal_member;
  const char* not_found;
  const char* limit_resource;
  std::int64_t max_items;
  const char* duplicate;
  const char* in_other;
};

constexpr ShelfFacts kDictionary{Shelf::dictionary,
                                 Shelf::snippets,
                                 "entryId",
                                 "entryId",
                                 "phrase",
                                 "normalizedForm",
                                 "dictionaryEntry",
                                 "dictionaryEntries",
                                 kMaxDictionaryEntries,
                                 "duplicatePhrase",
                                 "phraseIsSnippetTrigger"};
constexpr ShelfFacts kSnippets{Shelf::snippets,      Shelf::dictionary, "snippetId", "snippetId",  "trigger",
                               "normalizedTrigger",  "snippet",         "snippets",  kMaxSnippets, "duplicateTrigger",
                               "triggerInDictionary"};

// Item identifiers are canonical lower-case UUIDs in both lists.
bool is_item_id(const std::string& id) {
  return generated::DictionaryEntryId::decode(JsonValue::string(id), {}, {}).has_value();
}

// A "contract" query may name the raw-phrase contract; nothing else.
std::optional<http::HttpAnswer> refused_contract(const QueryPairs& query) {
  if (query.unknown({"contract"}) != nullptr) return refusal::validation_failed("query", "format");
  const auto* contract = query.get("contract");
  if (contract != nullptr && *contract != "api-policy-1") return refusal::validation_failed("contract", "enum");
  return std::nullopt;
}

// The phrase or trigger as kept: the sent text trimmed, passing the checks
// of `T`; its normal form is the list's key.
template <class T>
std::expected<std::pair<std::string, std::string>, http::HttpAnswer> phrase_of(std::string_view raw,
                                                                               const char* member) {
  std::string phrase = protocol::text::trimmed(raw);
  if (!T::make(NativeText::from_text(phrase))) return std::unexpected(refusal::validation_failed(member, "format"));
  std::string key = protocol::text::normalize_phrase(phrase);
  if (key.empty()) return std::unexpected(refusal::validation_failed(member, "format"));
  return std::pair{std::move(phrase), std::move(key)};
}

// Whether `key` is free for an item of the list (other than `self`).
std::expected<std::optional<http::HttpAnswer>, store::StoreError> key_conflict(Services& services,
                                                                               const ShelfFacts& facts,
                                                                               const Call& call, std::string_view key) {
  auto taken = store::library::holds_key(services.db, facts.shelf, call.user_id, key);
  if (!taken) return std::unexpected(taken.error());
  if (*taken) return refusal::conflict(facts.duplicate);
  auto other = store::library::holds_key(services.db, facts.other, call.user_id, key);
  if (!other) return std::unexpected(other.error());
  if (*other) return refusal::conflict(facts.in_other);
  return std::optional<http::HttpAnswer>();
}

http::HttpAnswer item_answer(const ShelfFacts& facts, unsigned status, const JsonValue& item) {
  if (facts.shelf == Shelf::dictionary) return wire::answer_as<generated::DictionaryEntry>(status, item);
  return wire::answer_as<generated::Snippet>(status, item);
}

// Adds a new item whose document `make` builds from its id and time.
http::HttpAnswer add_item(Services& services, const ShelfFacts& facts, const Call& call, const std::string& key,
                          const std::function<JsonValue(const std::string& id, const std::string& at)>& make) {
  std::optional<http::HttpAnswer> refused;
  JsonValue document;
  auto done = services.db.transaction<void>([&]() -> store::Stored<void> {
    auto conflict = key_conflict(services, facts, call, key);
    if (!conflict) return std::unexpected(conflict.error());
    if (*conflict) {
      refused = std::move(**conflict);
      return {};
    }
    auto count = store::library::count(services.db, facts.shelf, call.user_id);
    if (!count) return std::unexpected(count.error());
    if (*count >= facts.max_items) {
      refused = refusal::limit_exceeded(facts.limit_resource, facts.max_items);
      return {};
    }
    auto position = store::library::next_position(services.db, facts.shelf, call.user_id);
    if (!position) return std::unexpected(position.error());
    const std::string id = identity::random::uuid();
    document = make(id, wire::timestamp(services.clock()));
    return store::library::add(services.db, facts.shelf, call.user_id,
                               Item{id, key, protocol::json::canonical::serialize(document), *position});
  });
  if (!done) {
    if (done.error().kind == store::StoreError::Kind::duplicate) return refusal::conflict(facts.duplicate);
    return store_failed(services, done.error());
  }
  if (refused) return *refused;
  return item_answer(facts, 201, document);
}

// The item named by the path, of this user only.
std::expected<Item, http::HttpAnswer> item_of(Services& services, const ShelfFacts& facts, const Call& call) {
  const auto* id = call.route.parameter(facts.id_parameter);
  if (id == nullptr || !is_item_id(*id)) {
    return std::unexpected(refusal::validation_failed(facts.id_parameter, "format"));
  }
  auto item = store::library::get(services.db, facts.shelf, call.user_id, *id);
  if (!item) return std::unexpected(store_failed(services, item.error()));
  if (!*item) return std::unexpected(refusal::not_found(facts.not_found));
  return std::move(**item);
}

// Changes an item: `change` edits its document and gives its new key.
http::HttpAnswer update_item(Services& services, const ShelfFacts& facts, const Call& call,
                             const std::function<std::expected<std::string, http::HttpAnswer>(JsonValue&)>& change) {
  if (auto refused = refused_contract(call.query)) return *refused;
  std::optional<http::HttpAnswer> refused;
  JsonValue document;
  auto done = services.db.transaction<void>([&]() -> store::Stored<void> {
    auto item = item_of(services, facts, call);
    if (!item) {
      refused = item.error();
      return {};
    }
    auto parsed = protocol::runtime::schema::parse(item->document);
    if (!parsed) return std::unexpected(store::StoreError{store::StoreError::Kind::damaged, "a stored item"});
    document = std::move(*parsed);
    auto key = change(document);
    if (!key) {
      refused = key.error();
      return {};
    }
    if (*key != item->key) {
      auto conflict = key_conflict(services, facts, call, *key);
      if (!conflict) return std::unexpected(conflict.error());
      if (*conflict) {
        refused = std::move(**conflict);
        return {};
      }
    }
    for (auto& entry : *document.if_object()) {
      if (entry.key() == "updatedAt") entry.value = JsonValue::string(wire::timestamp(services.clock()));
    }
    item->key = *key;
    item->document = protocol::json::canonical::serialize(document);
    return store::library::replace(services.db, facts.shelf, call.user_id, *item);
  });
  if (!done) {
    if (done.error().kind == store::StoreError::Kind::duplicate) return refusal::conflict(facts.duplicate);
    return store_failed(services, done.error());
  }
  if (refused) return *refused;
  return item_answer(facts, 200, document);
}

http::HttpAnswer delete_item(Services& services, const ShelfFacts& facts, Call& call) {
  const auto* id = call.route.parameter(facts.id_parameter);
  if (id == nullptr || !is_item_id(*id)) {
    return refusal::validation_failed(facts.id_parameter, "format");
  }
  // Gone already, or never this user's: the same answer, nothing changed.
  auto done = services.db.transaction<bool>(
      [&] { return store::library::remove(services.db, facts.shelf, call.user_id, *id); });
  if (!done) return store_failed(services, done.error());
  return {204, {}};
}

// One page: "cursor" continues after the item it names, "limit" (1 to 100)
// bounds it, "q" keeps the items whose normal form holds its normal form.
http::HttpAnswer list_items(Services& services, const ShelfFacts& facts, Call& call) {
  if (call.query.unknown({"cursor", "limit", "q"}) != nullptr) return refusal::validation_failed("query", "format");
  std::int64_t after = 0;
  if (const auto* cursor = call.query.get("cursor")) {
    const auto bytes = protocol::json::canonical::base64url_decode(*cursor);
    const std::string text = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    if (text.size() < 2 || text.front() != 'p' || text.find_first_not_of("0123456789", 1) != std::string::npos ||
        text.size() > 19) {
      return refusal::validation_failed("cursor", "format");
    }
    after = std::stoll(text.substr(1));
  }
  std::int64_t limit = kDefaultPage;
  if (const auto* given = call.query.get("limit")) {
    if (given->empty() || given->size() > 3 || given->find_first_not_of("0123456789") != std::string::npos) {
      return refusal::validation_failed("limit", "type");
    }
    limit = std::stoll(*given);
    if (limit < 1 || limit > 100) return refusal::validation_failed("limit", "range");
  }
  std::string search;
  if (const auto* q = call.query.get("q")) {
    if (NativeText::from_text(*q).units.size() > 64) return refusal::validation_failed("q", "tooLong");
    search = protocol::text::normalize_phrase(*q);
  }
  auto page = store::library::page(services.db, facts.shelf, call.user_id, after, limit + 1, search);
  if (!page) return store_failed(services, page.error());
  protocol::json::JsonArray items;
  const bool more = static_cast<std::int64_t>(page->items.size()) > limit;
  if (more) page->items.pop_back();
  for (const auto& item : page->items) {
    auto parsed = protocol::runtime::schema::parse(item.document);
    if (!parsed) return store_failed(services, {store::StoreError::Kind::damaged, "a stored item"});
    items.push_back(std::move(*parsed));
  }
  std::optional<JsonValue> next;
  if (more) {
    next = JsonValue::string(
        protocol::json::canonical::base64url_encode("p" + std::to_string(page->items.back().position)));
  }
  const auto body = JsonValue::ordered({{"items", JsonValue::array(std::move(items))},
                                        {"nextCursor", std::move(next)},
                                        {"total", JsonValue::integer(page->total)}});
  if (facts.shelf == Shelf::dictionary) return wire::answer_as<generated::DictionaryListResponse>(200, body);
  return wire::answer_as<generated::SnippetListResponse>(200, body);
}

}  // namespace

http::HttpAnswer list_dictionary(Services& services, Call& call) { return list_items(services, kDictionary, call); }

http::HttpAnswer create_dictionary_entry(Services& services, Call& call) {
  if (auto refused = refused_contract(call.query)) return *refused;
  auto request = wire::decode_request<generated::CreateRawDictionaryEntryRequest>(call.request.body);
  if (!request) return request.error();
  auto phrase = phrase_of<generated::DictionaryPhrase>(request->phrase().text(), "phrase");
  if (!phrase) return phrase.error();
  const std::int64_t weight = request->weight().value_or(kDefaultWeight);
  return add_item(services, kDictionary, call, phrase->second, [&](const std::string& id, const std::string& at) {
    return JsonValue::ordered({{"entryId", JsonValue::string(id)},
                               {"phrase", JsonValue::string(phrase->first)},
                               {"normalizedForm", JsonValue::string(phrase->second)},
                               {"weight", JsonValue::integer(weight)},
                               {"createdAt", JsonValue::string(at)},
                               {"updatedAt", JsonValue::string(at)}});
  });
}

http::HttpAnswer update_dictionary_entry(Services& services, Call& call) {
  auto request = wire::decode_request<generated::UpdateRawDictionaryEntryRequest>(call.request.body);
  if (!request) return request.error();
  return update_item(services, kDictionary, call,
                     [&](JsonValue& document) -> std::expected<std::string, http::HttpAnswer> {
                       std::string key = wire::text_of(document, "normalizedForm");
                       if (request->phrase()) {
                         auto phrase = phrase_of<generated::DictionaryPhrase>(request->phrase()->text(), "phrase");
                         if (!phrase) return std::unexpected(phrase.error());
                         wire::set_member(document, "phrase", JsonValue::string(phrase->first));
                         wire::set_member(document, "normalizedForm", JsonValue::string(phrase->second));
                         key = phrase->second;
                       }
                       if (request->weight())
                         wire::set_member(document, "weight", JsonValue::integer(*request->weight()));
                       return key;
                     });
}

http::HttpAnswer delete_dictionary_entry(Services& services, Call& call) {
  return delete_item(services, kDictionary, call);
}

http::HttpAnswer list_snippets(Services& services, Call& call) { return list_items(services, kSnippets, call); }

http::HttpAnswer create_snippet(Services& services, Call& call) {
  if (auto refused = refused_contract(call.query)) return *refused;
  auto request = wire::decode_request<generated::CreateRawSnippetRequest>(call.request.body);
  if (!request) return request.error();
  auto trigger = phrase_of<generated::SnippetTrigger>(request->trigger().text(), "trigger");
  if (!trigger) return trigger.error();
  const std::string expansion = protocol::text::trimmed(request->expansion().text());
  if (!generated::SnippetExpansion::make(NativeText::from_text(expansion))) {
    return refusal::validation_failed("expansion", "format");
  }
  return add_item(services, kSnippets, call, trigger->second, [&](const std::string& id, const std::string& at) {
    return JsonValue::ordered({{"snippetId", JsonValue::string(id)},
                               {"trigger", JsonValue::string(trigger->first)},
                               {"normalizedTrigger", JsonValue::string(trigger->second)},
                               {"expansion", JsonValue::string(expansion)},
                               {"createdAt", JsonValue::string(at)},
                               {"updatedAt", JsonValue::string(at)}});
  });
}

http::HttpAnswer update_snippet(Services& services, Call& call) {
  auto request = wire::decode_request<generated::UpdateRawSnippetRequest>(call.request.body);
  if (!request) return request.error();
  return update_item(services, kSnippets, call,
                     [&](JsonValue& document) -> std::expected<std::string, http::HttpAnswer> {
                       std::string key = wire::text_of(document, "normalizedTrigger");
                       if (request->trigger()) {
                         auto trigger = phrase_of<generated::SnippetTrigger>(request->trigger()->text(), "trigger");
                         if (!trigger) return std::unexpected(trigger.error());
                         wire::set_member(document, "trigger", JsonValue::string(trigger->first));
                         wire::set_member(document, "normalizedTrigger", JsonValue::string(trigger->second));
                         key = trigger->second;
                       }
                       if (request->expansion()) {
                         const std::string expansion = protocol::text::trimmed(request->expansion()->text());
                         if (!generated::SnippetExpansion::make(NativeText::from_text(expansion))) {
                           return std::unexpected(refusal::validation_failed("expansion", "format"));
                         }
                         wire::set_member(document, "expansion", JsonValue::string(expansion));
                       }
                       return key;
                     });
}

http::HttpAnswer delete_snippet(Services& services, Call& call) { return delete_item(services, kSnippets, call); }

}  // namespace velunor::service::api::handlers

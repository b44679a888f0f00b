#include "velunor/service/store/library.hpp"

namespace velunor::service::store::library {
namespace {

// The statements of each shelf: the same columns, in two tables; the text
// is always one of these.
struct Statements {
  const char* add;
  const char* get;
  const char* replace;
  const char* remove;
  const char* holds;
  const char* page;
  const char* total;
  const char* count;
  const char* next;
};

constexpr Statements kDictionary{
    "INSERT INTO dictionary_entries (id, user_id, phrase_key, document, position) VALUES (?1, ?2, ?3, ?4, ?5)",
    "SELECT id, phrase_key, document, position FROM dictionary_entries WHERE user_id = ?1 AND id = ?2",
    "UPDATE dictionary_entries SET phrase_key = ?3, document = ?4 WHERE user_id = ?1 AND id = ?2",
    "DELETE FROM dictionary_entries WHERE user_id = ?1 AND id = ?2 RETURNING 1",
    "SELECT 1 FROM dictionary_entries WHERE user_id = ?1 AND phrase_key = ?2",
    "SELECT id, phrase_key, document, position FROM dictionary_entries WHERE user_id = ?1 AND position > ?2 "
    "AND instr(phrase_key, ?3) > 0 ORDER BY position LIMIT ?4",
    "SELECT count(*) FROM dictionary_entries WHERE user_id = ?1 AND instr(phrase_key, ?2) > 0",
    "SELECT count(*) FROM dictionary_entries WHERE user_id = ?1",
    "SELECT coalesce(max(position), 0) + 1 FROM dictionary_entries WHERE user_id = ?1",
};

constexpr Statements kSnippets{
    "INSERT INTO snippets (id, user_id, trigger_key, document, position) VALUES (?1, ?2, ?3, ?4, ?5)",
    "SELECT id, trigger_key, document, position FROM snippets WHERE user_id = ?1 AND id = ?2",
    "UPDATE snippets SET trigger_key = ?3, document = ?4 WHERE user_id = ?1 AND id = ?2",
    "DELETE FROM snippets WHERE user_id = ?1 AND id = ?2 RETURNING 1",
    "SELECT 1 FROM snippets WHERE user_id = ?1 AND trigger_key = ?2",
    "SELECT id, trigger_key, document, position FROM snippets WHERE user_id = ?1 AND position > ?2 "
    "AND instr(trigger_key, ?3) > 0 ORDER BY position LIMIT ?4",
    "SELECT count(*) FROM snippets WHERE user_id = ?1 AND instr(trigger_key, ?2) > 0",
    "SELECT count(*) FROM snippets WHERE user_id = ?1",
    "SELECT coalesce(max(position), 0) + 1 FROM snippets WHERE user_id = ?1",
};

const Statements& of(Shelf shelf) { return shelf == Shelf::dictionary ? kDictionary : kSnippets; }

Item item_of(const Query& query) { return {query.text(0), query.text(1), query.text(2), query.integer(3)}; }

Stored<std::int64_t> single(Query query) {
  auto row = query.step();
  if (!row) return std::unexpected(row.error());
  return *row ? query.integer(0) : 0;
}

}  // namespace

Stored<void> add(Database& db, Shelf shelf, std::string_view user_id, const Item& item) {
  return db.query(of(shelf).add)
      .bind(1, item.id)
      .bind(2, user_id)
      .bind(3, item.key)
      .bind(4, item.document)
      .bind(5, item.position)
      .run();
}

Stored<std::optional<Item>> get(Database& db, Shelf shelf, std::string_view user_id, std::string_view id) {
  auto query = db.query(of(shelf).get);
  query.bind(1, user_id).bind(2, id);
  auto row = query.step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<Item>();
  return item_of(query);
}

Stored<void> replace(Database& db, Shelf shelf, std::string_view user_id, const Item& item) {
  return db.query(of(shelf).replace).bind(1, user_id).bind(2, item.id).bind(3, item.key).bind(4, item.document).run();
}

Stored<bool> remove(Database& db, Shelf shelf, std::string_view user_id, std::string_view id) {
  auto query = db.query(of(shelf).remove);
  query.bind(1, user_id).bind(2, id);
  auto row = query.step();
  if (!row) return std::unexpected(row.error());
  if (*row) {
    if (auto rest = query.run(); !rest) return std::unexpected(rest.error());
  }
  return *row;
}

Stored<bool> holds_key(Database& db, Shelf shelf, std::string_view user_id, std::string_view key) {
  auto query = db.query(of(shelf).holds);
  query.bind(1, user_id).bind(2, key);
  return query.step();
}

Stored<Page> page(Database& db, Shelf shelf, std::string_view user_id, std::int64_t after, std::int64_t limit,
                  std::string_view search) {
  Page out;
  {
    auto query = db.query(of(shelf).page);
    query.bind(1, user_id).bind(2, after).bind(3, search).bind(4, limit);
    while (true) {
      auto row = query.step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      out.items.push_back(item_of(query));
    }
  }
  auto query = db.query(of(shelf).total);
  query.bind(1, user_id).bind(2, search);
  auto total = single(std::move(query));
  if (!total) return std::unexpected(total.error());
  out.total = *total;
  return out;
}

Stored<std::int64_t> count(Database& db, Shelf shelf, std::string_view user_id) {
  auto query = db.query(of(shelf).count);
  query.bind(1, user_id);
  return single(std::move(query));
}

Stored<std::int64_t> next_position(Database& db, Shelf shelf, std::string_view user_id) {
  auto query = db.query(of(shelf).next);
  query.bind(1, user_id);
  return single(std::move(query));
}

}  // namespace velunor::service::store::library

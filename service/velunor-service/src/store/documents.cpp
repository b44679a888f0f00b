#include "velunor/service/store/documents.hpp"

namespace velunor::service::store::documents {

// The two tables have the same columns; the statement text is chosen from
// fixed text only.
Stored<std::optional<Document>> read(Database& db, Kind kind, std::string_view user_id) {
  auto query = db.query(kind == Kind::preferences ? "SELECT document, revision FROM preferences WHERE user_id = ?1"
                                                  : "SELECT document, revision FROM templates WHERE user_id = ?1");
  query.bind(1, user_id);
  auto row = query.step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<Document>();
  return Document{query.text(0), query.integer(1)};
}

Stored<void> write(Database& db, Kind kind, std::string_view user_id, const Document& document) {
  return db
      .query(kind == Kind::preferences
                 ? "INSERT INTO preferences (user_id, document, revision) VALUES (?1, ?2, ?3) "
                   "ON CONFLICT (user_id) DO UPDATE SET document = excluded.document, revision = excluded.revision"
                 : "INSERT INTO templates (user_id, document, revision) VALUES (?1, ?2, ?3) "
                   "ON CONFLICT (user_id) DO UPDATE SET document = excluded.document, revision = excluded.revision")
      .bind(1, user_id)
      .bind(2, document.json)
      .bind(3, document.revision)
      .run();
}

}  // namespace velunor::service::store::documents

#include "velunor/service/store/deletions.hpp"

namespace velunor::service::store::deletions {

Stored<std::optional<DeletionRequest>> of_user(Database& db, std::string_view user_id) {
  auto query = db.query("SELECT id, requested_at, status FROM account_deletions WHERE user_id = ?1");
  query.bind(1, user_id);
  auto row = query.step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<DeletionRequest>();
  return DeletionRequest{query.text(0), std::string(user_id), query.integer(1), query.text(2)};
}

Stored<bool> record(Database& db, const DeletionRequest& request) {
  auto query = db.query(
      "INSERT INTO account_deletions (id, user_id, requested_at, status) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (user_id) DO NOTHING RETURNING 1");
  query.bind(1, request.id).bind(2, request.user_id).bind(3, request.requested_at).bind(4, request.status);
  return query.step();
}

}  // namespace velunor::service::store::deletions

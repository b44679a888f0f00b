#include "velunor/service/store/deletions.hpp"

namespace velunor::service::store::deletions {
namespace {

constexpr std::string_view kColumns =
    "id, coalesce(user_id, ''), requested_at, devices_revoked_at, user_data_removed_at, completed_at";

std::optional<std::int64_t> optional_integer(const Query& query, int column) {
  if (query.is_null(column)) return std::nullopt;
  return query.integer(column);
}

DeletionRequest request_of(const Query& query) {
  return DeletionRequest{query.text(0),
                         query.text(1),
                         query.integer(2),
                         optional_integer(query, 3),
                         optional_integer(query, 4),
                         optional_integer(query, 5)};
}

Stored<std::optional<DeletionRequest>> one(Query query) {
  auto row = query.step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<DeletionRequest>();
  return request_of(query);
}

// Every statement of one step, with the user as ?1, the time as ?2 and the
// deletion as ?3 where the statement names them.
Stored<void> run_all(Database& db, std::initializer_list<std::string_view> statements, std::string_view user_id,
                     std::int64_t now, std::string_view id) {
  for (const auto sql : statements) {
    auto query = db.query(sql);
    if (sql.find("?1") != std::string_view::npos) query.bind(1, user_id);
    if (sql.find("?2") != std::string_view::npos) query.bind(2, now);
    if (sql.find("?3") != std::string_view::npos) query.bind(3, id);
    if (auto done = query.run(); !done) return done;
  }
  return {};
}

Stored<void> carry_out(Database& db, const DeletionRequest& request, Step step, std::int64_t now) {
  switch (step) {
    case Step::devicesRevoked:
      return run_all(db,
                     {"DELETE FROM keyboard_keys WHERE device_id IN (SELECT id FROM devices WHERE user_id = ?1)",
                      "UPDATE devices SET revoked_at = ?2 WHERE user_id = ?1 AND revoked_at IS NULL",
                      "UPDATE account_deletions SET devices_revoked_at = ?2 WHERE id = ?3"},
                     request.user_id, now, request.id);
    case Step::userDataRemoved:
      return run_all(db,
                     {"DELETE FROM preferences WHERE user_id = ?1", "DELETE FROM dictionary_entries WHERE user_id = ?1",
                      "DELETE FROM snippets WHERE user_id = ?1", "DELETE FROM templates WHERE user_id = ?1",
                      "DELETE FROM uploads WHERE user_id = ?1",
                      "UPDATE account_deletions SET user_data_removed_at = ?2 WHERE id = ?3"},
                     request.user_id, now, request.id);
    case Step::accountRemoved:
      // The tokens that may read how it ended are kept as the digests they
      // already are, until they expire; the sessions go with the account.
      return run_all(db,
                     {"INSERT OR IGNORE INTO account_deletion_readers (token_hash, deletion_id, expires_at) "
                      "SELECT token_hash, ?3, expires_at FROM sessions "
                      "WHERE user_id = ?1 AND kind = 'access' AND expires_at > ?2",
                      "UPDATE account_deletions SET user_id = NULL, completed_at = ?2 WHERE id = ?3",
                      "DELETE FROM users WHERE id = ?1"},
                     request.user_id, now, request.id);
  }
  return {};
}

}  // namespace

std::string_view name(Step step) noexcept {
  switch (step) {
    case Step::devicesRevoked:
      return "devicesRevoked";
    case Step::userDataRemoved:
      return "userDataRemoved";
    case Step::accountRemoved:
      return "accountRemoved";
  }
  return "devicesRevoked";
}

std::size_t DeletionRequest::steps_done() const noexcept {
  if (completed_at) return 3;
  if (user_data_removed_at) return 2;
  if (devices_revoked_at) return 1;
  return 0;
}

std::optional<Step> DeletionRequest::next_step() const noexcept {
  const auto done = steps_done();
  if (done == kSteps.size()) return std::nullopt;
  return kSteps[done];
}

std::string_view DeletionRequest::status() const noexcept {
  switch (steps_done()) {
    case 0:
      return "pending";
    case 3:
      return "completed";
    default:
      return "running";
  }
}

Stored<std::optional<DeletionRequest>> of_user(Database& db, std::string_view user_id) {
  auto query = db.query(std::string("SELECT ").append(kColumns).append(" FROM account_deletions WHERE user_id = ?1"));
  query.bind(1, user_id);
  return one(std::move(query));
}

Stored<std::optional<DeletionRequest>> ended_for_reader(Database& db, std::string_view token_hash, std::int64_t now) {
  auto query = db.query(
      std::string("SELECT ").append(kColumns).append(" FROM account_deletions WHERE completed_at IS NOT NULL AND id = "
                                                     "(SELECT deletion_id FROM account_deletion_readers "
                                                     "WHERE token_hash = ?1 AND expires_at > ?2)"));
  query.bind(1, token_hash).bind(2, now);
  return one(std::move(query));
}

Stored<bool> record(Database& db, const DeletionRequest& request) {
  auto query = db.query(
      "INSERT INTO account_deletions (id, user_id, requested_at) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (user_id) DO NOTHING RETURNING 1");
  query.bind(1, request.id).bind(2, request.user_id).bind(3, request.requested_at);
  return query.step();
}

Stored<std::vector<DeletionRequest>> unfinished(Database& db) {
  auto query = db.query(std::string("SELECT ").append(kColumns).append(
      " FROM account_deletions WHERE completed_at IS NULL ORDER BY requested_at, id"));
  std::vector<DeletionRequest> out;
  while (true) {
    auto row = query.step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return out;
    out.push_back(request_of(query));
  }
}

Stored<std::optional<Step>> carry_out_next(Database& db, std::string_view id, std::int64_t now) {
  return db.transaction<std::optional<Step>>([&]() -> Stored<std::optional<Step>> {
    auto query = db.query(std::string("SELECT ").append(kColumns).append(" FROM account_deletions WHERE id = ?1"));
    query.bind(1, id);
    auto found = one(std::move(query));
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::optional<Step>();
    const auto step = (*found)->next_step();
    if (!step) return std::optional<Step>();
    if (auto done = carry_out(db, **found, *step, now); !done) return std::unexpected(done.error());
    return step;
  });
}

Stored<void> forget(Database& db, std::string_view id) {
  return db.transaction<void>([&]() -> Stored<void> {
    if (auto gone = db.query("DELETE FROM account_deletion_readers WHERE deletion_id = ?1").bind(1, id).run(); !gone) {
      return gone;
    }
    return db.query("DELETE FROM account_deletions WHERE id = ?1 AND completed_at IS NOT NULL").bind(1, id).run();
  });
}

Stored<std::int64_t> forget_unread(Database& db, std::int64_t now) {
  return db.transaction<std::int64_t>([&]() -> Stored<std::int64_t> {
    if (auto gone = db.query("DELETE FROM account_deletion_readers WHERE expires_at <= ?1").bind(1, now).run(); !gone) {
      return std::unexpected(gone.error());
    }
    return db
        .query(
            "DELETE FROM account_deletions WHERE completed_at IS NOT NULL AND id NOT IN "
            "(SELECT deletion_id FROM account_deletion_readers) RETURNING 1")
        .rows();
  });
}

}  // namespace velunor::service::store::deletions

#include "velunor/service/store/nonces.hpp"

namespace velunor::service::store::nonces {

Stored<bool> record(Database& db, std::string_view nonce, std::int64_t now, std::int64_t forget_before) {
  if (auto pruned = db.query("DELETE FROM proof_nonces WHERE seen_at < ?1").bind(1, forget_before).run(); !pruned) {
    return std::unexpected(pruned.error());
  }
  auto query = db.query("INSERT INTO proof_nonces (nonce, seen_at) VALUES (?1, ?2) ON CONFLICT (nonce) DO NOTHING "
                        "RETURNING 1");
  query.bind(1, nonce).bind(2, now);
  return query.step();
}

}  // namespace velunor::service::store::nonces

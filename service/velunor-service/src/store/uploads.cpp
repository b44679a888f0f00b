#include "velunor/service/store/uploads.hpp"

namespace velunor::service::store::uploads {
namespace {

std::string_view name(Kind kind) {
  switch (kind) {
    case Kind::problemReport:
      return "problemReport";
    case Kind::reliabilityEvent:
      return "reliabilityEvent";
    case Kind::dictationTrace:
      return "dictationTrace";
  }
  return "problemReport";
}

}  // namespace

Stored<bool> keep(Database& db, Kind kind, std::string_view user_id, std::string_view key, std::string_view document,
                  std::int64_t now) {
  auto query = db.query(
      "INSERT INTO uploads (user_id, kind, upload_key, document, received_at) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT (user_id, kind, upload_key) DO NOTHING RETURNING 1");
  query.bind(1, user_id).bind(2, name(kind)).bind(3, key).bind(4, document).bind(5, now);
  return query.step();
}

}  // namespace velunor::service::store::uploads

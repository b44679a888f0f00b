#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velunor/service/store/database.hpp"

namespace velunor::service::store::documents {

// A user's one document of a kind (the preferences, the template library),
// kept as its canonical JSON with its revision.
enum class Kind : std::uint8_t { preferences, templates };

struct Document {
  std::string json;
  std::int64_t revision = 0;
};

Stored<std::optional<Document>> read(Database& db, Kind kind, std::string_view user_id);
Stored<void> write(Database& db, Kind kind, std::string_view user_id, const Document& document);

}  // namespace velunor::service::store::documents

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velunor/service/store/database.hpp"

namespace velunor::service::store::deletions {

// A user's request to delete their account. The status is the protocol's
// text ("pending" until something carries the deletion out).
struct DeletionRequest {
  std::string id;
  std::string user_id;
  std::int64_t requested_at = 0;
  std::string status;
};

// The user's request, if they made one.
Stored<std::optional<DeletionRequest>> of_user(Database& db, std::string_view user_id);

// Records the request: false, with nothing written, when the user already
// has one.
Stored<bool> record(Database& db, const DeletionRequest& request);

}  // namespace velunor::service::store::deletions

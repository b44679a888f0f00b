#pragma once

#include <cstdint>
#include <string_view>

#include "velunor/service/store/database.hpp"

namespace velunor::service::store::nonces {

// Records a proof's nonce: false when it was seen before. Nonces seen
// before `forget_before` are let go first: a proof that old is refused by
// its time anyway.
Stored<bool> record(Database& db, std::string_view nonce, std::int64_t now, std::int64_t forget_before);

}  // namespace velunor::service::store::nonces

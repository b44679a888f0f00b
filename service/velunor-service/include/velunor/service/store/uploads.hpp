#pragma once

#include <cstdint>
#include <string_view>

#include "velunor/service/store/database.hpp"

namespace velunor::service::store::uploads {

// What a device sends for the service to keep: problem reports, reliability
// events and dictation traces, each kept as its canonical JSON under the
// identifier it carries.
enum class Kind : std::uint8_t { problemReport, reliabilityEvent, dictationTrace };

// Keeps the upload: false when one of that kind and key was kept before.
Stored<bool> keep(Database& db, Kind kind, std::string_view user_id, std::string_view key, std::string_view document,
                  std::int64_t now);

}  // namespace velunor::service::store::uploads

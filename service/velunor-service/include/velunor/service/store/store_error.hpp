#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace velunor::service::store {

// Why the database could not be opened or a statement failed.
struct StoreError {
  enum class Kind : std::uint8_t {
    // The file could not be opened or created.
    unavailable,
    // The disk the file is on has no room left for what SQLite must write
    // beside it (its journal, its shared memory) before it can read it.
    noRoom,
    // The file is not a database, or fails the integrity check: it is left
    // as it is for the user to look at.
    damaged,
    // The file was written by a newer service.
    newerSchema,
    // The file, or the folder its journal goes in, cannot be written.
    readOnly,
    // A statement failed.
    failed,
    // A uniqueness constraint refused a write.
    duplicate,
  };
  Kind kind = Kind::failed;
  std::string message;
};

template <class T>
using Stored = std::expected<T, StoreError>;

}  // namespace velunor::service::store

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/service/store/database.hpp"

namespace velunor::service::store::library {

// The user's two lists of phrases: the dictionary and the snippets. Each
// item is kept as its canonical JSON, with the normalised phrase or trigger
// that must be unique in the user's list, and the place it was added at.
enum class Shelf : std::uint8_t { dictionary, snippets };

struct Item {
  std::string id;
  std::string key;
  std::string document;
  std::int64_t position = 0;
};

// Refused as `duplicate` when the user's list holds the key already.
Stored<void> add(Database& db, Shelf shelf, std::string_view user_id, const Item& item);
Stored<std::optional<Item>> get(Database& db, Shelf shelf, std::string_view user_id, std::string_view id);
// Refused as `duplicate` like add.
Stored<void> replace(Database& db, Shelf shelf, std::string_view user_id, const Item& item);
// Whether there was such an item.
Stored<bool> remove(Database& db, Shelf shelf, std::string_view user_id, std::string_view id);
Stored<bool> holds_key(Database& db, Shelf shelf, std::string_view user_id, std::string_view key);

// Up to `limit` items after `after` in the order added, whose key holds
// `search` (all when it is empty), and how many match in all.
struct Page {
  std::vector<Item> items;
  std::int64_t total = 0;
};
Stored<Page> page(Database& db, Shelf shelf, std::string_view user_id, std::int64_t after, std::int64_t limit,
                  std::string_view search);
Stored<std::int64_t> count(Database& db, Shelf shelf, std::string_view user_id);
Stored<std::int64_t> next_position(Database& db, Shelf shelf, std::string_view user_id);

}  // namespace velunor::service::store::library

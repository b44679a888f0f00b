#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velunor/service/store/store_error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace velunor::service::store {

// One statement of the service's own SQL text, with its parameters bound by
// position; the statement is reset when the query is let go. Statements are
// compiled once per database and kept.
class Query {
 public:
  Query(Query&& other) noexcept;
  Query& operator=(Query&&) = delete;
  ~Query();

  Query& bind(int index, std::int64_t value);
  Query& bind(int index, std::string_view text);
  Query& bind_optional(int index, std::optional<std::string_view> text);
  Query& bind_null(int index);

  // The next row (true) or the end (false).
  Stored<bool> step();
  // Steps to the end: for writes.
  Stored<void> run();
  // Steps to the end: how many rows it gave (a write's RETURNING rows).
  Stored<std::int64_t> rows();

  std::int64_t integer(int column) const;
  std::string text(int column) const;
  bool is_null(int column) const;

 private:
  friend class Database;
  Query(sqlite3_stmt* statement, std::optional<StoreError> failure) : statement_(statement), failure_(failure) {}
  sqlite3_stmt* statement_ = nullptr;
  std::optional<StoreError> failure_;
};

// The service's one database file: WAL journal, full synchronisation,
// foreign keys on, the schema brought to the current version by its
// migrations. Each thread that uses it has a connection of its own, so that
// threads read at once and a query never crosses threads. A file that is
// not a database, fails its integrity check or comes from a newer schema is
// refused at open and left untouched.
class Database {
 public:
  static Stored<Database> open(const std::filesystem::path& file);
  // A database of its own on the same file, for threads that must never
  // wait on this one's.
  Stored<Database> another_connection() const;

  Database(Database&&) noexcept;
  Database& operator=(Database&&) noexcept;
  ~Database();

  // The statement for `sql`, which is always text of the service's own.
  Query query(std::string_view sql);

  // Runs `work` inside one immediate transaction: committed when it
  // succeeds, rolled back when it fails.
  template <class T>
  Stored<T> transaction(const std::function<Stored<T>()>& work) {
    if (auto begun = begin(); !begun) return std::unexpected(begun.error());
    auto result = work();
    if (!result) {
      rollback();
      return result;
    }
    if (auto committed = commit(); !committed) {
      rollback();
      return std::unexpected(committed.error());
    }
    return result;
  }

  // Writes every page of the write-ahead journal into the database and
  // empties the journal, so that rows deleted since are in neither file
  // (the journal keeps earlier versions of the pages it holds). Waits for
  // the other connections' reads, as a write does.
  Stored<void> checkpoint();

  // The schema version the file is at.
  std::int64_t schema_version();

  // The version this service writes.
  static std::int64_t current_schema_version() noexcept;

  struct Connection;

 private:
  struct Threads;
  explicit Database(std::unique_ptr<Connection> connection);
  // This thread's connection.
  Connection& mine();
  Stored<void> begin();
  Stored<void> commit();
  void rollback();

  std::unique_ptr<Connection> connection_;
  std::unique_ptr<Threads> threads_;
};

}  // namespace velunor::service::store

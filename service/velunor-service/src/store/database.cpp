#include "velunor/service/store/database.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "store/schema.hpp"

namespace velunor::service::store {
namespace {

constexpr std::string_view kHeader("SQLite format 3\0", 16);
// A deleted row's bytes are overwritten with zeros, in the pages and the
// free pages alike: what a person deletes is not left in the file to be
// read back.
constexpr const char* kSecureDelete = "PRAGMA secure_delete=ON";

StoreError error_of(sqlite3* db, StoreError::Kind kind, std::string_view what) {
  std::string message(what);
  if (db != nullptr) {
    message += ": ";
    message += sqlite3_errmsg(db);
  }
  return {kind, std::move(message)};
}

struct Closer {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, Closer>;

Stored<Handle> open_handle(const std::filesystem::path& file, int flags) {
  sqlite3* raw = nullptr;
  const int status = sqlite3_open_v2(file.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  Handle handle(raw);
  if (status != SQLITE_OK)
    return std::unexpected(error_of(raw, StoreError::Kind::unavailable, "cannot open the database"));
  sqlite3_extended_result_codes(raw, 1);
  return handle;
}

Stored<void> execute(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    StoreError error{StoreError::Kind::failed, message != nullptr ? message : "statement failed"};
    sqlite3_free(message);
    return std::unexpected(std::move(error));
  }
  return {};
}

// The one-value answer of a pragma, as text.
std::optional<std::string> pragma_text(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return std::nullopt;
  std::optional<std::string> out;
  if (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    out = text != nullptr ? std::string(text) : std::string();
  }
  sqlite3_finalize(statement);
  return out;
}

// Whether the disk `folder` is on has no room left: less than a megabyte
// for this account (root may use the blocks kept for it).
bool no_room_on_disk_of(const std::filesystem::path& folder) {
  struct statvfs disk {};
  if (::statvfs(folder.c_str(), &disk) != 0) return false;
  const auto blocks = ::geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
  return static_cast<unsigned long long>(blocks) * disk.f_frsize < 1024ULL * 1024ULL;
}

// Why reading `file` failed on `db`: the file itself only when SQLite found
// it damaged; a full disk, or a file it could not open, lock or read, is
// no word on what the file holds.
StoreError failure_of(sqlite3* db, const std::filesystem::path& file, std::string_view what) {
  const int code = db != nullptr ? sqlite3_extended_errcode(db) & 0xff : SQLITE_CANTOPEN;
  if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) return error_of(db, StoreError::Kind::damaged, what);
  if (code == SQLITE_FULL || no_room_on_disk_of(file.parent_path())) {
    return {StoreError::Kind::noRoom, "no room is left on its disk"};
  }
  return error_of(db, StoreError::Kind::unavailable, what);
}

// Checks an existing file without writing to it: the header, then SQLite's
// own integrity check and the schema version, on a read-only connection.
Stored<void> inspect(const std::filesystem::path& file) {
  std::error_code ignored;
  if (!std::filesystem::exists(file, ignored) || std::filesystem::file_size(file, ignored) == 0) return {};
  std::array<char, 16> header{};
  {
    std::ifstream in(file, std::ios::binary);
    in.read(header.data(), header.size());
    if (in.gcount() != static_cast<std::streamsize>(header.size()) ||
        std::string_view(header.data(), header.size()) != kHeader) {
      return std::unexpected(StoreError{StoreError::Kind::damaged, "the file is not a database"});
    }
  }
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  Handle handle(raw);
  if (opened != SQLITE_OK) return std::unexpected(failure_of(raw, file, "it cannot be opened"));
  sqlite3_extended_result_codes(raw, 1);
  const auto check = pragma_text(raw, "PRAGMA quick_check");
  if (!check) return std::unexpected(failure_of(raw, file, "its integrity check cannot run"));
  if (*check != "ok") {
    return std::unexpected(StoreError{StoreError::Kind::damaged, "the database fails its integrity check"});
  }
  const auto version = pragma_text(raw, "PRAGMA user_version");
  if (!version) return std::unexpected(failure_of(raw, file, "the schema version cannot be read"));
  if (std::stoll(*version) > Database::current_schema_version()) {
    return std::unexpected(StoreError{StoreError::Kind::newerSchema, "the database was written by a newer service"});
  }
  return {};
}

}  // namespace

struct Database::Connection {
  Handle handle;
  std::filesystem::path file;
  std::map<std::string, sqlite3_stmt*, std::less<>> statements;

  ~Connection() {
    for (auto& [sql, statement] : statements) sqlite3_finalize(statement);
  }
};

// Which thread uses which connection: the first thread to use the database
// takes the one it was opened with, every other thread one of its own,
// opened as it first needs it.
struct Database::Threads {
  std::uint64_t id = 0;
  std::mutex mutex;
  bool claimed = false;
  std::thread::id owner;
  std::map<std::thread::id, std::unique_ptr<Connection>> others;
};

namespace {

std::atomic<std::uint64_t> next_database_id{1};

}  // namespace

Query::Query(Query&& other) noexcept : statement_(other.statement_), failure_(std::move(other.failure_)) {
  other.statement_ = nullptr;
}

Query::~Query() {
  if (statement_ != nullptr) {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
}

Query& Query::bind(int index, std::int64_t value) {
  if (statement_ != nullptr && !failure_ && sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) {
    failure_ = StoreError{StoreError::Kind::failed, "cannot bind a parameter"};
  }
  return *this;
}

Query& Query::bind(int index, std::string_view text) {
  if (statement_ != nullptr && !failure_ &&
      sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
    failure_ = StoreError{StoreError::Kind::failed, "cannot bind a parameter"};
  }
  return *this;
}

Query& Query::bind_optional(int index, std::optional<std::string_view> text) {
  return text ? bind(index, *text) : bind_null(index);
}

Query& Query::bind_null(int index) {
  if (statement_ != nullptr && !failure_ && sqlite3_bind_null(statement_, index) != SQLITE_OK) {
    failure_ = StoreError{StoreError::Kind::failed, "cannot bind a parameter"};
  }
  return *this;
}

Stored<bool> Query::step() {
  if (failure_) return std::unexpected(*failure_);
  const int status = sqlite3_step(statement_);
  if (status == SQLITE_ROW) return true;
  if (status == SQLITE_DONE) return false;
  sqlite3* db = sqlite3_db_handle(statement_);
  const auto kind = (status == SQLITE_CONSTRAINT_UNIQUE || status == SQLITE_CONSTRAINT_PRIMARYKEY)
                        ? StoreError::Kind::duplicate
                        : StoreError::Kind::failed;
  failure_ = error_of(db, kind, "a statement failed");
  return std::unexpected(*failure_);
}

Stored<void> Query::run() {
  while (true) {
    auto row = step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
  }
}

Stored<std::int64_t> Query::rows() {
  std::int64_t count = 0;
  while (true) {
    auto row = step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return count;
    ++count;
  }
}

std::int64_t Query::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Query::text(int column) const {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (bytes == nullptr) return {};
  return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

bool Query::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::int64_t Database::current_schema_version() noexcept { return schema::kMigrations.size(); }

Stored<Database> Database::open(const std::filesystem::path& file) {
  // SQLite maps its shared-memory index (-shm) and reserves each 4 KiB page
  // of it by writing the page's last byte: on a disk of smaller blocks
  // (ext4 under 512 MiB has 1 KiB blocks) the rest of the page stays a
  // hole, and on a full disk the first write into it through the mapping
  // ends the process with SIGBUS. A disk without room is told before SQLite
  // reads anything.
  if (no_room_on_disk_of(file.parent_path())) {
    return std::unexpected(StoreError{StoreError::Kind::noRoom, "no room is left on its disk"});
  }
  if (auto inspected = inspect(file); !inspected) return std::unexpected(inspected.error());
  // A new file is the user's alone; SQLite gives its journal files the
  // same mode.
  const int made = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (made >= 0) ::close(made);
  auto handle = open_handle(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!handle) return std::unexpected(handle.error());
  sqlite3* db = handle->get();
  // SQLite opens a file it may not write read-only without a word; every
  // write would then fail.
  if (sqlite3_db_readonly(db, "main") == 1) {
    return std::unexpected(StoreError{StoreError::Kind::readOnly, "the file is read-only"});
  }
  sqlite3_busy_timeout(db, 5000);
  for (const char* setting :
       {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON", kSecureDelete}) {
    if (auto done = execute(db, setting); !done) return std::unexpected(failure_of(db, file, done.error().message));
  }
  // A folder that cannot be written leaves WAL without its files.
  if (pragma_text(db, "PRAGMA journal_mode") != std::optional<std::string>("wal")) {
    return std::unexpected(StoreError{StoreError::Kind::readOnly, "its journal cannot be made beside it"});
  }
  auto connection = std::make_unique<Connection>();
  connection->handle = std::move(*handle);
  connection->file = file;
  Database database(std::move(connection));
  for (auto version = database.schema_version(); version < current_schema_version(); ++version) {
    const std::string script(schema::kMigrations[static_cast<std::size_t>(version)]);
    const std::string stamp = "PRAGMA user_version=" + std::to_string(version + 1);
    auto migrated = database.transaction<void>([&]() -> Stored<void> {
      if (auto done = execute(db, script.c_str()); !done) return done;
      return execute(db, stamp.c_str());
    });
    if (!migrated) return std::unexpected(migrated.error());
  }
  return database;
}

namespace {

// A further connection to the file, set as the first one was.
Stored<std::unique_ptr<Database::Connection>> connect_again(const std::filesystem::path& file) {
  auto handle = open_handle(file, SQLITE_OPEN_READWRITE);
  if (!handle) return std::unexpected(handle.error());
  sqlite3* db = handle->get();
  sqlite3_busy_timeout(db, 5000);
  for (const char* setting : {"PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON", kSecureDelete}) {
    if (auto done = execute(db, setting); !done) return std::unexpected(done.error());
  }
  auto connection = std::make_unique<Database::Connection>();
  connection->handle = std::move(*handle);
  connection->file = file;
  return connection;
}

}  // namespace

Stored<Database> Database::another_connection() const {
  auto connection = connect_again(connection_->file);
  if (!connection) return std::unexpected(connection.error());
  return Database(std::move(*connection));
}

Database::Database(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)), threads_(std::make_unique<Threads>()) {
  threads_->id = next_database_id++;
}

Database::Connection& Database::mine() {
  thread_local std::uint64_t cached_id = 0;
  thread_local Connection* cached = nullptr;
  if (cached_id == threads_->id) return *cached;
  std::lock_guard lock(threads_->mutex);
  const auto me = std::this_thread::get_id();
  Connection* found = connection_.get();
  if (!threads_->claimed) {
    threads_->claimed = true;
    threads_->owner = me;
  } else if (threads_->owner != me) {
    auto& slot = threads_->others[me];
    if (!slot) {
      // A connection that cannot be opened is an empty one: its
      // statements fail as the database's.
      auto opened = connect_again(connection_->file);
      slot = opened ? std::move(*opened) : std::make_unique<Connection>();
    }
    found = slot.get();
  }
  cached_id = threads_->id;
  cached = found;
  return *found;
}
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

Query Database::query(std::string_view sql) {
  Connection& connection = mine();
  auto found = connection.statements.find(sql);
  if (found == connection.statements.end()) {
    sqlite3_stmt* statement = nullptr;
    sqlite3* db = connection.handle.get();
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                           nullptr) != SQLITE_OK) {
      return Query(nullptr, error_of(db, StoreError::Kind::failed, "a statement does not compile"));
    }
    found = connection.statements.emplace(std::string(sql), statement).first;
  }
  return Query(found->second, std::nullopt);
}

std::int64_t Database::schema_version() {
  const auto version = pragma_text(mine().handle.get(), "PRAGMA user_version");
  return version ? std::stoll(*version) : 0;
}

Stored<void> Database::checkpoint() {
  sqlite3* db = mine().handle.get();
  if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(error_of(db, StoreError::Kind::failed, "the journal cannot be written into the database"));
  }
  return {};
}

Stored<void> Database::begin() { return execute(mine().handle.get(), "BEGIN IMMEDIATE"); }
Stored<void> Database::commit() { return execute(mine().handle.get(), "COMMIT"); }
void Database::rollback() { (void)execute(mine().handle.get(), "ROLLBACK"); }

}  // namespace velunor::service::store

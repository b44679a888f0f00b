// The database file: made at first start, refused and left untouched when
// damaged or newer, kept in WAL mode.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "support/service_fixture.hpp"
#include "support/service_program.hpp"
#include "velunor/service/store/database.hpp"
#include "velunor/service/store/private_file.hpp"

namespace velunor::service::testing {
namespace {

using store::Database;
using store::StoreError;

std::string bytes_of(const std::filesystem::path& file) { return store::read_file(file).value_or("(unreadable)"); }

void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// A database at the current version with the given pragma run on it after.
void make_database(const std::filesystem::path& file, const char* sql) {
  ASSERT_TRUE(Database::open(file));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST(DatabaseTest, ANewFileIsTheUsersAloneInWalModeAtTheCurrentVersion) {
  TemporaryFolder folder;
  const auto file = folder.path() / "a.db";
  auto db = Database::open(file);
  ASSERT_TRUE(db) << db.error().message;
  EXPECT_EQ(db->schema_version(), Database::current_schema_version());
  auto mode = db->query("PRAGMA journal_mode");
  ASSERT_TRUE(mode.step().value_or(false));
  EXPECT_EQ(mode.text(0), "wal");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(DatabaseTest, ADamagedOrNewerFileIsRefusedAndLeftAsItIs) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    StoreError::Kind kind;
  };
  const std::vector<Case> cases = {
      {"not a database", [](const auto& file) { write_bytes(file, std::string(8192, 'x')); },
       StoreError::Kind::damaged},
      {"a header and nothing else",
       [](const auto& file) { write_bytes(file, std::string("SQLite format 3\0", 16) + std::string(84, '\0')); },
       StoreError::Kind::damaged},
      {"the schema page overwritten",
       [](const auto& file) {
         make_database(file,
                       "CREATE TABLE filler (x); INSERT INTO filler VALUES (randomblob(20000)); "
                       "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE;");
         auto bytes = bytes_of(file);
         ASSERT_GT(bytes.size(), 3 * 4096u);
         for (std::size_t i = 100; i < 4096; ++i) bytes[i] = '\x5a';
         write_bytes(file, bytes);
       },
       StoreError::Kind::damaged},
      {"a newer schema",
       [](const auto& file) { make_database(file, "PRAGMA user_version=999; PRAGMA journal_mode=DELETE;"); },
       StoreError::Kind::newerSchema},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    const auto file = folder.path() / "a.db";
    c.make(file);
    const auto before = bytes_of(file);
    auto db = Database::open(file);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().kind, c.kind) << db.error().message;
    EXPECT_EQ(bytes_of(file), before);
  }
}

TEST(DatabaseTest, TheServiceRefusesToStartOnADamagedFileWithOneClearLine) {
  TemporaryFolder folder;
  const auto data = folder.path() / "data";
  std::filesystem::create_directories(data);
  write_bytes(data / Service::kDatabaseFile, "this is not what the service wrote");
  ServiceOptions options;
  options.listen = {"127.0.0.1", 0};
  options.data_folder = data;
  auto started = Service::start(std::move(options));
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().find("is damaged"), std::string::npos) << started.error();
  EXPECT_NE(started.error().find("left as it is"), std::string::npos) << started.error();
  EXPECT_EQ(bytes_of(data / Service::kDatabaseFile), "this is not what the service wrote");
}

// A data folder, or an authority's file in it, that another account made
// or may change (it could have put its own authority there for the clients
// to trust), or a key others may read, stops the start with one line that
// names it; the same folder once it is this account's alone starts. (Another
// account's files as root alone can make them.)
TEST(DatabaseTest, AFolderOrKeyNotThisAccountsAloneStopsTheStartWithOneLine) {
  struct Case {
    const char* what;
    const char* file;
    std::function<int(const std::filesystem::path&)> change;
    const char* line;
  };
  constexpr uid_t kAnother = 65534;
  const Case cases[] = {
      {"a folder of another account", "", [](const auto& path) { return ::chown(path.c_str(), kAnother, kAnother); },
       " is refused: it belongs to uid 65534, not to this account"},
      {"a folder anybody may write to", "", [](const auto& path) { return ::chmod(path.c_str(), 01777); },
       " is refused: its group or others may write to it (mode 1777;"},
      {"a folder its group may write to", "", [](const auto& path) { return ::chmod(path.c_str(), 0770); },
       " is refused: its group or others may write to it (mode 0770;"},
      {"a key others may read", "ca-key.pem", [](const auto& path) { return ::chmod(path.c_str(), 0644); },
       " is refused: its group or others may read it (mode 0644;"},
      {"a key of another account", "ca-key.pem",
       [](const auto& path) { return ::chown(path.c_str(), kAnother, kAnother); },
       " is refused: it belongs to uid 65534, not to this account"},
      {"a certificate others may write to", "ca.pem", [](const auto& path) { return ::chmod(path.c_str(), 0666); },
       " is refused: its group or others may write to it (mode 0666;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool chowns = std::string_view(c.line).find("belongs") != std::string_view::npos;
    if (chowns && ::geteuid() != 0) continue;
    TemporaryFolder folder;
    const auto data = folder.path() / "data";
    const auto start = [&] {
      ServiceOptions options;
      options.listen = {"127.0.0.1", 0};
      options.data_folder = data;
      return Service::start(std::move(options));
    };
    ASSERT_TRUE(start());
    const auto path = std::string_view(c.file).empty() ? data : data / c.file;
    ASSERT_EQ(c.change(path), 0) << std::strerror(errno);
    const auto started = start();
    ASSERT_FALSE(started);
    const std::string expected =
        std::string(std::string_view(c.file).empty() ? "the data folder " : "the authority's ");
    EXPECT_TRUE(started.error().starts_with(expected)) << started.error();
    EXPECT_NE(started.error().find(path.string() + c.line), std::string::npos) << started.error();
    EXPECT_EQ(started.error().find('\n'), std::string::npos) << started.error();
    // Made this account's alone again, it is used as it was.
    ASSERT_EQ(::chown(path.c_str(), ::geteuid(), ::getegid()) == 0 || !chowns, true);
    ASSERT_EQ(::chmod(path.c_str(), std::string_view(c.file) == "ca.pem" ? 0644 : 0700), 0);
    EXPECT_TRUE(start());
  }
}

// A database the service may read but not write would be answered from
// until every write failed: the start is refused with one line instead, and
// the program ends with a failure status.
TEST(DatabaseTest, AFileThatCannotBeWrittenStopsTheStartWithOneLine) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes read-only files";
  TemporaryFolder folder;
  const auto data = folder.path() / "data";
  {
    ServiceOptions options;
    options.listen = {"127.0.0.1", 0};
    options.data_folder = data;
    auto first = Service::start(std::move(options));
    ASSERT_TRUE(first) << first.error();
  }
  const auto file = data / Service::kDatabaseFile;
  ASSERT_EQ(::chmod(file.c_str(), 0400), 0);
  Program program({"--listen", "127.0.0.1:0", "--data", data.string()});
  const auto line = program.line();
  EXPECT_NE(line.find("error: the database " + file.string() + " cannot be written"), std::string::npos) << line;
  EXPECT_EQ(program.line(), "");
  EXPECT_EQ(program.exit_status(), 1);
}

TEST(DatabaseTest, AFailedTransactionLeavesNothingBehind) {
  TemporaryFolder folder;
  auto db = Database::open(folder.path() / "a.db");
  ASSERT_TRUE(db);
  auto failed = db->transaction<void>([&]() -> store::Stored<void> {
    EXPECT_TRUE(db->query("INSERT INTO users (id, email, created_at) VALUES ('u', 'e', 1)").run());
    return std::unexpected(StoreError{StoreError::Kind::failed, "stop"});
  });
  EXPECT_FALSE(failed);
  auto count = db->query("SELECT count(*) FROM users");
  ASSERT_TRUE(count.step().value_or(false));
  EXPECT_EQ(count.integer(0), 0);
}

}  // namespace
}  // namespace velunor::service::testing

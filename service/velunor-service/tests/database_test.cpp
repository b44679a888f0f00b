// The database file: made at first start, refused and left untouched when
// damaged or newer, kept in WAL mode.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <algorithm>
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
  ASSERT_EQ(::chmod((data / Service::kDatabaseFile).c_str(), 0600), 0);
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
// to trust), or a key others may read; a database, one of its journals or
// the proof nonces' journal that others may read (the account's tokens,
// dictionary and snippets) or write to; each stops the start with one line
// that names it; the same folder once it is this account's alone starts.
// (Another account's files as root alone can make them.)
TEST(DatabaseTest, AFolderOrFileNotThisAccountsAloneStopsTheStartWithOneLine) {
  struct Case {
    const char* what;
    const char* file;
    std::function<int(const std::filesystem::path&)> change;
    // How the line starts, and what it says after the file's name.
    const char* named;
    const char* line;
  };
  constexpr uid_t kAnother = 65534;
  const auto chmod_to = [](mode_t mode) {
    return [mode](const std::filesystem::path& path) {
      // A journal the service has not left behind is made as another
      // process of the account would leave it.
      if (!std::filesystem::exists(path)) write_bytes(path, "");
      return ::chmod(path.c_str(), mode);
    };
  };
  const Case cases[] = {
      {"a folder of another account", "", [](const auto& path) { return ::chown(path.c_str(), kAnother, kAnother); },
       "the data folder ", " is refused: it belongs to uid 65534, not to this account"},
      {"a folder anybody may write to", "", chmod_to(01777), "the data folder ",
       " is refused: its group or others may write to it (mode 1777;"},
      {"a folder its group may write to", "", chmod_to(0770), "the data folder ",
       " is refused: its group or others may write to it (mode 0770;"},
      {"a key others may read", "ca-key.pem", chmod_to(0644), "the authority's ",
       " is refused: its group or others may read it (mode 0644;"},
      {"a key of another account", "ca-key.pem",
       [](const auto& path) { return ::chown(path.c_str(), kAnother, kAnother); }, "the authority's ",
       " is refused: it belongs to uid 65534, not to this account"},
      {"a certificate others may write to", "ca.pem", chmod_to(0666), "the authority's ",
       " is refused: its group or others may write to it (mode 0666;"},
      {"a database others may read", "velunor-service.db", chmod_to(0644), "the database ",
       " is refused: its group or others may read it (mode 0644; chmod go= makes it this account's alone)"},
      {"a database others may write to", "velunor-service.db", chmod_to(0666), "the database ",
       " is refused: its group or others may write to it (mode 0666; chmod go= makes it this account's alone)"},
      {"a database of another account", "velunor-service.db",
       [](const auto& path) { return ::chown(path.c_str(), kAnother, kAnother); }, "the database ",
       " is refused: it belongs to uid 65534, not to this account"},
      {"a write-ahead journal others may write to", "velunor-service.db-wal", chmod_to(0666),
       "the database's write-ahead journal ", " is refused: its group or others may write to it (mode 0666;"},
      {"a write-ahead journal its group may read", "velunor-service.db-wal", chmod_to(0640),
       "the database's write-ahead journal ", " is refused: its group or others may read it (mode 0640;"},
      {"a shared-memory index others may write to", "velunor-service.db-shm", chmod_to(0666),
       "the database's shared-memory index ", " is refused: its group or others may write to it (mode 0666;"},
      {"a rollback journal others may read", "velunor-service.db-journal", chmod_to(0644),
       "the database's rollback journal ", " is refused: its group or others may read it (mode 0644;"},
      {"proof nonces others may write to", "proof-nonces", chmod_to(0666), "the proof nonces' journal ",
       " is refused: its group or others may write to it (mode 0666;"},
      {"proof nonces others may read", "proof-nonces", chmod_to(0604), "the proof nonces' journal ",
       " is refused: its group or others may read it (mode 0604;"},
      {"a lock others may write to", "velunor-service.lock", chmod_to(0622), "the data folder's lock ",
       " is refused: its group or others may write to it (mode 0622;"},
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
    EXPECT_TRUE(started.error().starts_with(c.named)) << started.error();
    EXPECT_NE(started.error().find(path.string() + c.line), std::string::npos) << started.error();
    EXPECT_EQ(started.error().find('\n'), std::string::npos) << started.error();
    // Made this account's alone again, it is used as it was.
    ASSERT_EQ(::chown(path.c_str(), ::geteuid(), ::getegid()) == 0 || !chowns, true);
    const std::string_view file = c.file;
    ASSERT_EQ(::chmod(path.c_str(), file.empty() ? 0700 : file == "ca.pem" ? 0644 : 0600), 0);
    EXPECT_TRUE(start());
  }
}

// Whatever the account's umask, the files the service makes (the database
// and the journals SQLite makes beside it with its mode, the proof nonces,
// the lock, the authority's key) are the account's alone, in a folder of
// its own.
TEST(DatabaseTest, TheFilesTheServiceMakesAreTheAccountsAlone) {
  TemporaryFolder folder;
  const auto data = folder.path() / "data";
  const mode_t umask_was = ::umask(0);
  ServiceOptions options;
  options.listen = {"127.0.0.1", 0};
  options.data_folder = data;
  auto started = Service::start(std::move(options));
  ::umask(umask_was);
  ASSERT_TRUE(started) << started.error();
  const auto mode_of = [](const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777;
  };
  EXPECT_EQ(mode_of(data), 0700u);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    const auto name = entry.path().filename().string();
    files.push_back(name);
    EXPECT_EQ(mode_of(entry.path()), 0600u) << name;
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{"ca-key.pem", "ca.pem", "proof-nonces", "velunor-service.db",
                                      "velunor-service.db-shm", "velunor-service.db-wal", "velunor-service.lock"}));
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

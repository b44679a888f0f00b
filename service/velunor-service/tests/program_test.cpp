// The program itself: its help, a graceful stop on SIGTERM with a request
// answered first, one service to a data folder, and a reader of its output
// that goes away.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/raw_connection.hpp"
#include "support/service_fixture.hpp"
#include "support/service_program.hpp"

namespace velunor::service::testing {
namespace {

TEST(ProgramTest, HelpNamesEveryOption) {
  Program program({"--help"});
  std::string text;
  for (auto next = program.line(); !next.empty(); next = program.line()) text += next;
  EXPECT_EQ(program.exit_status(), 0);
  for (const char* option : {"--listen", "--data", "--policy", "--help", "ca.pem"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
}

TEST(ProgramTest, SigtermStopsTheServiceAfterItsAnswers) {
  TemporaryFolder folder;
  Program program({"--listen", "127.0.0.1:0", "--data", (folder.path() / "data").string()});
  const auto ready = program.until("answering on https://127.0.0.1:");
  ASSERT_FALSE(ready.empty());
  // What a write to a pipe or socket whose reader has gone raises (a
  // notification server, a download, a log reader): the service answers on.
  program.signal(SIGPIPE);
  const auto port = std::stoi(ready.substr(ready.find("127.0.0.1:") + 10));
  auto authority = store::read_file(folder.path() / "data" / "ca.pem");
  ASSERT_TRUE(authority);
  auto runtime = *async::CoreRuntime::with_workers(1, "velunor-core");
  auto transport = client::http::DefaultHttpTransport::create(*client::tls::client_config_trusting_only(*authority));
  ASSERT_TRUE(transport);
  client::SignedRequest request;
  request.method = "POST";
  request.path = "/auth/email-code";
  request.body = protocol::Secret(R"({"email":"me@example.org"})");
  request.origin = "https://127.0.0.1:" + std::to_string(port);
  request.deadline = async::Duration::from_seconds(30);
  auto answer = run(*runtime, transport->send(request));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_FALSE(program.until("info: POST /auth/email-code 200").empty());
  program.signal(SIGTERM);
  EXPECT_FALSE(program.until("notice: stopped").empty());
  EXPECT_EQ(program.exit_status(), 0);
  runtime->shutdown_and_join();
}

TEST(ProgramTest, ADamagedDatabaseStopsTheStartWithOneLine) {
  TemporaryFolder folder;
  std::filesystem::create_directories(folder.path() / "data");
  ASSERT_TRUE(store::write_file(folder.path() / "data" / "velunor-service.db", "garbage"));
  Program program({"--listen", "127.0.0.1:0", "--data", (folder.path() / "data").string()});
  const auto line = program.line();
  EXPECT_NE(line.find("error: the database"), std::string::npos) << line;
  EXPECT_NE(line.find("left as it is"), std::string::npos) << line;
  EXPECT_EQ(program.exit_status(), 1);
}

// A data folder the service filled at a first start, on a disk with no room
// left at the next one: the start says so in one line and exits, and says
// no word of damage (a person told that may delete a sound database). The
// disk is a small tmpfs of a mount namespace of this test's own.
TEST(ProgramTest, AStartOnAFullDiskSaysThereIsNoRoom) {
  if (std::system("unshare --user --map-root-user --mount true 2>/dev/null") != 0) {
    GTEST_SKIP() << "this machine lends no user and mount namespaces";
  }
  TemporaryFolder folder;
  // A folder a service stopped in, and one a service was killed in (its
  // write-ahead journal and shared-memory index left beside the database).
  const auto stopped = folder.path() / "stopped";
  const auto killed = folder.path() / "killed";
  for (const auto& [data, signal] : {std::pair{stopped, SIGTERM}, std::pair{killed, SIGKILL}}) {
    Program program({"--listen", "127.0.0.1:0", "--data", data.string()});
    ASSERT_FALSE(program.until("answering on https://127.0.0.1:").empty());
    program.signal(signal);
    if (signal == SIGTERM) ASSERT_FALSE(program.until("notice: stopped").empty());
    program.exit_status();
  }
  // An ext4 disk of a loop file (1 KiB blocks, as mkfs makes them on a small
  // disk) needs the machine's root; a tmpfs, a mount namespace of one's own.
  const auto image = folder.path() / "ext4.img";
  const bool ext4 = ::geteuid() == 0 && std::system(("truncate -s 24M '" + image.string() + "' && mkfs.ext4 -q -F '" +
                                                     image.string() + "' 2>/dev/null && unshare --mount sh -c " +
                                                     "'mount -o loop \"$0\" /mnt' '" + image.string() + "' 2>/dev/null")
                                                        .c_str()) == 0;
  struct Case {
    const char* disk;
    std::filesystem::path first;
    std::vector<std::string> around;
  };
  std::vector<Case> cases;
  const auto disk = folder.path() / "disk";
  std::filesystem::create_directories(disk);
  const auto data = disk / "data";
  // The disk holds the folder's files and then is filled to the last byte.
  const auto filled = [&](const std::filesystem::path& first) {
    return "cp -a '" + first.string() + "' '" + data.string() + "' && { dd if=/dev/zero of='" +
           (disk / "filler").string() + "' bs=64k 2>/dev/null; dd if=/dev/zero of='" + (disk / "last").string() +
           "' bs=1 2>/dev/null; true; } && exec \"$0\" \"$@\"";
  };
  for (const auto& first : {stopped, killed}) {
    cases.push_back({"tmpfs",
                     first,
                     {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c",
                      "mount -t tmpfs -o size=16m tmpfs '" + disk.string() + "' && " + filled(first)}});
    if (ext4) {
      cases.push_back(
          {"ext4",
           first,
           {"/usr/bin/unshare", "--mount", "/bin/sh", "-c",
            "mount -o loop '" + image.string() + "' '" + disk.string() + "' && rm -rf '" + data.string() + "' '" +
                (disk / "filler").string() + "' '" + (disk / "last").string() + "' && " + filled(first)}});
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.disk) + ", " + c.first.filename().string());
    Program program({"--listen", "127.0.0.1:0", "--data", data.string()}, c.around);
    const auto line = program.line();
    EXPECT_NE(line.find("error: no room is left on the disk of " + data.string()), std::string::npos) << line;
    EXPECT_EQ(line.find("damaged"), std::string::npos) << line;
    EXPECT_EQ(program.exit_status(), 1);
  }
}

std::uint16_t port_of(const std::string& ready) {
  return static_cast<std::uint16_t>(std::stoi(ready.substr(ready.find("127.0.0.1:") + 10)));
}

// A second service on a data folder one already serves would answer the
// same signed requests again: it stops at its start with one line that
// names the running one, which goes on answering.
TEST(ProgramTest, ASecondServiceOnTheSameDataFolderStopsNamingTheFirst) {
  TemporaryFolder folder;
  const auto data = (folder.path() / "data").string();
  Program first({"--listen", "127.0.0.1:0", "--data", data});
  const auto ready = first.until("answering on https://127.0.0.1:");
  ASSERT_FALSE(ready.empty());
  const auto port = port_of(ready);
  Program second({"--listen", "127.0.0.1:0", "--data", data});
  std::string said;
  for (auto line = second.line(); !line.empty(); line = second.line()) {
    if (line.find("error:") != std::string::npos || line.find("answering on") != std::string::npos) {
      said = line;
      break;
    }
  }
  EXPECT_NE(said.find("error: "), std::string::npos) << said;
  EXPECT_NE(said.find("pid " + std::to_string(first.pid())), std::string::npos) << said;
  EXPECT_NE(said.find("https://127.0.0.1:" + std::to_string(port)), std::string::npos) << said;
  if (said.find("error: ") != std::string::npos) {
    EXPECT_EQ(second.line(), "");
    EXPECT_EQ(second.exit_status(), 1);
  }
  RawConnection still(port);
  ASSERT_TRUE(still.send("GET /v1/account-deletion HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_TRUE(still.answer().starts_with("HTTP/1.1 401 ")) << "the first service stopped answering";
  first.signal(SIGTERM);
  EXPECT_FALSE(first.until("notice: stopped").empty());
  EXPECT_EQ(first.exit_status(), 0);
  // Once it has stopped, the folder is free for the next.
  Program next({"--listen", "127.0.0.1:0", "--data", data});
  EXPECT_FALSE(next.until("answering on https://127.0.0.1:").empty());
}

// The service writes its log to a pipe whose reader then goes away: the
// writes fail, and the service goes on answering and stops as asked.
TEST(ProgramTest, ALogReaderThatGoesAwayLeavesTheServiceRunning) {
  TemporaryFolder folder;
  Program program({"--listen", "127.0.0.1:0", "--data", (folder.path() / "data").string()});
  const auto ready = program.until("answering on https://127.0.0.1:");
  ASSERT_FALSE(ready.empty());
  const auto port = port_of(ready);
  program.close_output();
  const std::string read = "GET /v1/account-deletion HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // Each answer writes a line to the pipe nobody reads any more.
  for (int i = 0; i < 3; ++i) {
    RawConnection connection(port);
    ASSERT_TRUE(connection.send(read)) << i;
    EXPECT_TRUE(connection.answer().starts_with("HTTP/1.1 401 ")) << i;
  }
  program.signal(SIGTERM);
  EXPECT_EQ(program.exit_status(), 0);
}

}  // namespace
}  // namespace velunor::service::testing

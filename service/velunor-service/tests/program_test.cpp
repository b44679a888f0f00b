// The program itself: its help, and a graceful stop on SIGTERM with a
// request answered first; a peer that goes away does not end it.

#include <gtest/gtest.h>
#include <signal.h>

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
  ASSERT_TRUE(store::write_file(folder.path() / "data" / "velunor-service.db", "garbage", true));
  Program program({"--listen", "127.0.0.1:0", "--data", (folder.path() / "data").string()});
  const auto line = program.line();
  EXPECT_NE(line.find("error: the database"), std::string::npos) << line;
  EXPECT_NE(line.find("left as it is"), std::string::npos) << line;
  EXPECT_EQ(program.exit_status(), 1);
}

}  // namespace
}  // namespace velunor::service::testing

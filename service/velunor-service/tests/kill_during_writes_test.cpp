// The service's program killed with SIGKILL while it writes, again and
// again on one data folder: every write it acknowledged is there after the
// next start, and every write it never acknowledged is there whole or not
// at all. Six rounds keep the cost small; VELUNOR_KILL_ROUNDS=300 is the
// longer run by hand.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <set>

#include "support/desktop_notices.hpp"
#include "support/service_fixture.hpp"
#include "support/service_program.hpp"
#include "velunor/async/client_clock.hpp"

namespace velunor::service::testing {
namespace {

namespace generated = protocol::generated;
using protocol::runtime::NativeText;

// The acknowledgements of writes sent at once, counted as they arrive.
class Acknowledgements {
 public:
  void arrived(std::string phrase, std::optional<std::string> entry_id) {
    std::lock_guard lock(mutex_);
    if (entry_id) acknowledged_[std::move(phrase)] = std::move(*entry_id);
    ++answered_;
    changed_.notify_all();
  }
  // Waits until `count` writes have an answer of any kind.
  void wait_for(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return answered_ >= count; });
  }
  std::map<std::string, std::string> acknowledged() const {
    std::lock_guard lock(mutex_);
    return acknowledged_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int answered_ = 0;
  std::map<std::string, std::string> acknowledged_;
};

class KilledServiceTest : public ::testing::Test {
 protected:
  void TearDown() override { runtime_->shutdown_and_join(); }

  // The program started on the data folder; its port.
  int start(std::unique_ptr<Program>& program) {
    program = std::make_unique<Program>(
        std::vector<std::string>{"--listen", "127.0.0.1:0", "--data", (folder_.path() / "data").string()},
        std::vector<std::string>{},
        std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", desktop_.bus.address()}});
    const auto ready = program->until("answering on https://127.0.0.1:");
    EXPECT_FALSE(ready.empty()) << "the service did not start";
    if (ready.empty()) return 0;
    if (!transport_) {
      auto authority = store::read_file(folder_.path() / "data" / "ca.pem");
      EXPECT_TRUE(authority);
      transport_ = std::make_shared<client::http::DefaultHttpTransport>(
          client::http::DefaultHttpTransport::create(*client::tls::client_config_trusting_only(*authority)).value());
    }
    return std::stoi(ready.substr(ready.find("127.0.0.1:") + 10));
  }

  client::http::HttpResponse send(int port, std::string path, std::string body) {
    client::SignedRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.body = protocol::Secret(body);
    request.origin = "https://127.0.0.1:" + std::to_string(port);
    request.deadline = async::Duration::from_seconds(30);
    auto answer = run(*runtime_, transport_->send(std::move(request)));
    EXPECT_TRUE(answer);
    return answer ? *answer : client::http::HttpResponse{};
  }

  // Signs in with the code the program shows on the desktop; the access
  // token.
  std::string sign_in(int port) {
    const auto before = desktop_.notices.shown().size();
    auto requested = send(port, "/auth/email-code", R"({"email":"me@example.org"})");
    const auto attempt = text_member(requested.body, "attemptId");
    const auto shown = desktop_.notices.wait_for(before + 1);
    const auto code = shown.size() > before ? shown.back().code() : std::string();
    auto verified = send(port, "/auth/verify", R"({"attemptId":")" + attempt + R"(","code":")" + code + R"("})");
    return text_member(verified.body, "accessToken");
  }

  client::control::ControlClient client_for(int port, const std::string& token,
                                            std::shared_ptr<const client::http::HttpTransport> over = nullptr) {
    auto made = client::control::ControlClient::make(
        client::config::ClientConfiguration{
            .origin = *client::config::ApiOrigin::https("https://127.0.0.1:" + std::to_string(port)),
            .agent_version = *generated::AgentVersion::make(NativeText::from_text("1.2.3")),
        },
        std::make_shared<TokenIdentity>(token), keys_, over ? over : transport_,
        // Waits after a refused connection are real ones: the service is
        // gone then.
        std::make_shared<client::ports::SystemProofFreshness>(), std::make_shared<async::SystemClientClock>());
    EXPECT_TRUE(made);
    return std::move(*made);
  }

  std::shared_ptr<async::CoreRuntime> runtime_ = *async::CoreRuntime::with_workers(2, "velunor-core");
  TemporaryFolder folder_;
  // Where the program shows its sign-in codes.
  TestDesktop desktop_{folder_.path() / "desktop"};
  std::shared_ptr<client::http::DefaultHttpTransport> transport_;
  client::testing::CallLog calls_ = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<client::identity::SealedDeviceKeyStore> keys_ =
      std::make_shared<client::identity::SealedDeviceKeyStore>(
          std::make_shared<client::testing::InMemorySecureStore>(calls_),
          std::make_shared<client::testing::InMemoryKeySigner>(calls_), runtime_->handle());
};

TEST_F(KilledServiceTest, NoAcknowledgedWriteIsLostToAKill) {
  const int rounds = count_from_environment("VELUNOR_KILL_ROUNDS", 6);
  std::string token;
  // What the entries must be after the next start: acknowledged ones there,
  // ones sent but never answered there or not, and nothing else.
  std::map<std::string, std::string> present;
  std::set<std::string> unknown;
  int acknowledged_writes = 0;
  int unanswered_kept = 0;
  int unanswered_dropped = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::unique_ptr<Program> program;
    const int port = start(program);
    ASSERT_NE(port, 0);
    if (round == 0) token = sign_in(port);
    auto control = client_for(port, token);
    if (round == 0) {
      ASSERT_TRUE(run(*runtime_, control.enroll_device(NativeText::from_text("Desk"), std::nullopt)));
    }

    auto page =
        run(*runtime_, control.dictionary(*generated::DictionaryListQuery::make(std::nullopt, 100, std::nullopt)));
    ASSERT_TRUE(page) << page.error().display();
    ASSERT_FALSE(page->next_cursor());
    std::map<std::string, std::string> listed;
    for (const auto& item : page->items()) listed[item.phrase().text()] = item.entry_id().text();
    for (const auto& [phrase, id] : present) EXPECT_EQ(listed[phrase], id) << "lost: " << phrase;
    for (const auto& [phrase, id] : listed) {
      EXPECT_TRUE(present.contains(phrase) || unknown.contains(phrase)) << "never written: " << phrase;
    }
    for (const auto& phrase : unknown) ++(listed.contains(phrase) ? unanswered_kept : unanswered_dropped);
    // The last round's entries are deleted, each delete acknowledged.
    for (const auto& item : page->items()) {
      ASSERT_TRUE(run(*runtime_, control.delete_dictionary_entry(item.entry_id())));
      ++acknowledged_writes;
    }
    present.clear();
    unknown.clear();

    // Writes sent at once; the kill comes once `waited` of them were
    // answered, the others still on their way or not yet read.
    const int writes = 1 + round % 5;
    const int waited = round % (writes + 1);
    auto acknowledgements = std::make_shared<Acknowledgements>();
    for (int i = 0; i < writes; ++i) {
      const std::string phrase = "Round " + std::to_string(round) + " word " + std::to_string(i);
      unknown.insert(phrase);
      auto request = *generated::CreateRawDictionaryEntryRequest::make(
          *generated::RawDictionaryPhrase::make(NativeText::from_text(phrase)), std::nullopt);
      asio::co_spawn(
          runtime_->handle().executor(),
          [&control, acknowledgements, phrase, request]() -> asio::awaitable<void> {
            auto created = co_await control.create_raw_dictionary_entry(request);
            acknowledgements->arrived(phrase, created ? std::optional(created->entry_id().text()) : std::nullopt);
          },
          asio::detached);
    }
    acknowledgements->wait_for(waited);
    program->signal(SIGKILL);
    EXPECT_EQ(program->exit_status(), 128 + SIGKILL);
    // Every write has its answer (or its failure) before the client goes.
    acknowledgements->wait_for(writes);
    for (const auto& [phrase, id] : acknowledgements->acknowledged()) {
      present[phrase] = id;
      unknown.erase(phrase);
      ++acknowledged_writes;
    }
  }
  std::cout << rounds << " kills; " << acknowledged_writes << " acknowledged writes, none lost; of the writes "
            << "unanswered at a kill, " << unanswered_kept << " were kept whole and " << unanswered_dropped
            << " were not written\n";
}

// Each accepted proof's nonce is written before the answer leaves, so a
// kill forgets none: a request accepted just before a kill is refused as a
// replay after the next start.
TEST_F(KilledServiceTest, AProofAcceptedBeforeAKillIsRefusedAsAReplayAfterIt) {
  std::unique_ptr<Program> program;
  const int port = start(program);
  ASSERT_NE(port, 0);
  const auto token = sign_in(port);
  auto recording = std::make_shared<RecordingTransport>(transport_);
  auto control = client_for(port, token, recording);
  ASSERT_TRUE(run(*runtime_, control.enroll_device(NativeText::from_text("Desk"), std::nullopt)));
  ASSERT_TRUE(run(*runtime_, control.bootstrap()));
  auto accepted = recording->last();
  ASSERT_TRUE(accepted);
  program->signal(SIGKILL);
  EXPECT_EQ(program->exit_status(), 128 + SIGKILL);
  const int again = start(program);
  ASSERT_NE(again, 0);
  accepted->origin = "https://127.0.0.1:" + std::to_string(again);
  auto answer = run(*runtime_, transport_->send(std::move(*accepted)));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, R"({"_tag":"DeviceProofRejected","reason":"nonceReused"})");
}

}  // namespace
}  // namespace velunor::service::testing

#pragma once

// The service in this process on a loopback port of its own, in a
// temporary data folder, with the real control client and HTTP transport
// of the core pointed at it, trusting only the service's own authority.

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/deletion_gate.hpp"
#include "support/lent_recogniser.hpp"
#include "support/service_client.hpp"
#include "support/shown_codes.hpp"
#include "support/temporary_directory.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/client/control/control_client.hpp"
#include "velunor/client/http/default_http_transport.hpp"
#include "velunor/client/identity/sealed_device_key_store.hpp"
#include "velunor/client/testing/in_memory_ports.hpp"
#include "velunor/client/tls/client_config.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/service/service.hpp"
#include "velunor/service/store/private_file.hpp"

namespace velunor::service::testing {

// The client tests' own temporary folder.
using TemporaryFolder = client::testing::TemporaryDirectory;

// How many rounds a test that repeats a hostile step makes: a few in CI,
// as many as the variable asks when it is run by hand.
inline int count_from_environment(const char* variable, int fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr ? std::atoi(value) : fallback;
}

// How the proof nonces' journal names an account or a device: the first
// eight bytes of its identifier's SHA-256 digest.
inline std::string journal_tag_of(std::string_view id) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(id.data()), id.size(), digest.data());
  return std::string(reinterpret_cast<const char*>(digest.data()), 8);
}

// The service's lines, kept.
class LogLines {
 public:
  log::Log log() {
    return log::Log([this](log::Level level, std::string_view text) {
      std::unique_lock lock(mutex_);
      lines_.push_back(std::string(log::name(level)) + ": " + std::string(text));
      changed_.notify_all();
      if (hold_.empty() || text.find(hold_) == std::string_view::npos) return;
      held_ = true;
      changed_.wait(lock, [this] { return hold_.empty(); });
    });
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Waits for a line that holds `text`; false when none came within a
  // minute.
  bool wait_for(std::string_view text) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] {
      return std::any_of(lines_.begin(), lines_.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
    });
  }

  // Holds the thread that writes the next line holding `text` until
  // `release`: the service stopped in the middle of its work, as a
  // debugger, a frozen cgroup or heavy swapping stops it.
  void hold_at(std::string text) {
    std::lock_guard lock(mutex_);
    hold_ = std::move(text);
    held_ = false;
  }
  bool held() const {
    std::lock_guard lock(mutex_);
    return held_;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      hold_.clear();
    }
    changed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::string hold_;
  bool held_ = false;
};

// The transport of the core, keeping every request it sends so that a test
// can send one again.
class RecordingTransport final : public client::http::HttpTransport {
 public:
  explicit RecordingTransport(std::shared_ptr<const client::http::HttpTransport> inner) : inner_(std::move(inner)) {}
  asio::awaitable<client::http::SendResult> send(client::SignedRequest request) const override {
    keep(request);
    co_return co_await inner_->send(std::move(request));
  }
  asio::awaitable<client::http::SendResult> send_observed(
      client::SignedRequest request, std::shared_ptr<client::http::CorrelationCell> cell) const override {
    keep(request);
    co_return co_await inner_->send_observed(std::move(request), std::move(cell));
  }
  std::optional<client::SignedRequest> last() const {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  void keep(const client::SignedRequest& request) const {
    std::lock_guard lock(mutex_);
    last_ = request;
  }
  std::shared_ptr<const client::http::HttpTransport> inner_;
  mutable std::mutex mutex_;
  mutable std::optional<client::SignedRequest> last_;
};

// One signed-in user with an enrolled device, driven by the real client.
struct Member {
  std::string user_id;
  std::string access_token;
  std::string refresh_token;
  std::string device_id;
  std::shared_ptr<client::identity::SealedDeviceKeyStore> keys;
  std::shared_ptr<RecordingTransport> transport;
  std::optional<client::control::ControlClient> client;
};

class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void TearDown() override {
    if (service_) service_->stop();
    // The workers end before the test does: a thread still ending when the
    // process checks for leaks holds its TLS library state only in what it
    // is tearing down.
    runtime_->shutdown_and_join();
  }

  void start() {
    ServiceOptions options;
    options.listen = {"127.0.0.1", 0};
    options.data_folder = folder_.path() / "data";
    options.log = log_.log();
    options.clock = [this] {
      const auto pinned = pinned_ms_.load();
      return pinned != 0 ? pinned : system_ms() + skew_ms_.load();
    };
    options.live = live_options_;
    options.session_bus = session_bus_;
    options.proof_nonce_slots = nonce_slots_;
    options.before_deletion_step = deletion_gate_.hook();
    options.during_handshake = during_handshake_;
    // The desktop's own notices only where a test gives the desktop's bus.
    if (!session_bus_) options.codes = codes_;
    auto started = Service::start(std::move(options));
    ASSERT_TRUE(started) << started.error();
    service_ = std::move(*started);
    auto config = client::tls::client_config_trusting_only(service_->authority_pem());
    ASSERT_TRUE(config);
    transport_ = std::make_shared<client::http::DefaultHttpTransport>(
        client::http::DefaultHttpTransport::create(*config).value());
  }

  static std::int64_t system_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  // A connection of the test's own to the service's database file.
  class DatabaseConnection {
   public:
    explicit DatabaseConnection(const std::filesystem::path& file) {
      EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
      // The service writes in its own time too (its sweeps, its journal): a
      // statement of the test's waits for the service's lock as the
      // service's own writes wait for another's.
      sqlite3_busy_timeout(db_, 60'000);
    }
    ~DatabaseConnection() { sqlite3_close_v2(db_); }
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;
    void execute(const char* sql) { EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
    std::int64_t count(const char* table) {
      sqlite3_stmt* statement = nullptr;
      const std::string sql = std::string("SELECT count(*) FROM ") + table;
      EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
      std::int64_t out = -1;
      if (sqlite3_step(statement) == SQLITE_ROW) out = sqlite3_column_int64(statement, 0);
      sqlite3_finalize(statement);
      return out;
    }

   private:
    sqlite3* db_ = nullptr;
  };
  DatabaseConnection database() const { return DatabaseConnection(folder_.path() / "data" / Service::kDatabaseFile); }

  // How many times `text` is in the data folder's files, all of them: the
  // database, its journals, the proof nonces, the authority.
  std::size_t found_in_data_files(std::string_view text) const {
    std::size_t found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path() / "data")) {
      if (!entry.is_regular_file()) continue;
      const auto bytes = store::read_file(entry.path()).value_or("");
      for (auto at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) ++found;
    }
    return found;
  }

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(service_->port()); }

  // One request through the core's transport; the status and body.
  client::http::HttpResponse send(std::string method, std::string path, std::string body,
                                  std::map<std::string, protocol::Secret> headers = {}, std::string query = {}) {
    client::SignedRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.query = std::move(query);
    request.body = protocol::Secret(body);
    request.origin = origin();
    request.deadline = async::Duration::from_seconds(30);
    request.headers = std::move(headers);
    auto answer = run(*runtime_, transport_->send(std::move(request)));
    EXPECT_TRUE(answer) << "the request did not reach the service";
    return answer ? *answer : client::http::HttpResponse{};
  }

  static std::string member_of(const std::string& body, std::string_view key) { return text_member(body, key); }

  // A sign-in with the code the service showed.
  Member sign_in(std::string_view email) {
    Member out;
    auto requested = send("POST", "/auth/email-code", R"({"email":")" + std::string(email) + R"("})");
    EXPECT_EQ(requested.status, 200) << requested.body;
    const auto attempt = member_of(requested.body, "attemptId");
    auto verified = send("POST", "/auth/verify",
                         R"({"attemptId":")" + attempt + R"(","code":")" + codes_->last_code(attempt) + R"("})");
    EXPECT_EQ(verified.status, 200) << verified.body;
    out.user_id = member_of(verified.body, "userId");
    out.access_token = member_of(verified.body, "accessToken");
    out.refresh_token = member_of(verified.body, "refreshToken");
    return out;
  }

  // A control client sending `token` and signing with `keys`.
  client::control::ControlClient client_with(const std::string& token,
                                             std::shared_ptr<client::identity::SealedDeviceKeyStore> keys,
                                             std::shared_ptr<const client::http::HttpTransport> transport) {
    auto made = client::control::ControlClient::make(
        client::config::ClientConfiguration{
            .origin = *client::config::ApiOrigin::https(origin()),
            .agent_version =
                *protocol::generated::AgentVersion::make(protocol::runtime::NativeText::from_text("1.2.3")),
        },
        std::make_shared<TokenIdentity>(token), std::move(keys), std::move(transport),
        std::make_shared<client::ports::SystemProofFreshness>(), std::make_shared<async::TestClock>());
    EXPECT_TRUE(made);
    return std::move(*made);
  }

  // The member's control client, on a device key of its own; its key's
  // calls go to `calls` (the fixture's log without one: a log is no place
  // for two threads at once).
  void attach_client(Member& member, client::testing::CallLog calls = nullptr) {
    if (!calls) calls = calls_;
    member.keys = std::make_shared<client::identity::SealedDeviceKeyStore>(
        std::make_shared<client::testing::InMemorySecureStore>(calls),
        std::make_shared<client::testing::InMemoryKeySigner>(calls), runtime_->handle());
    member.transport = std::make_shared<RecordingTransport>(transport_);
    member.client.emplace(client_with(member.access_token, member.keys, member.transport));
  }

  // Signed in, with an enrolled device.
  Member enrolled(std::string_view email, client::testing::CallLog calls = nullptr) {
    Member member = sign_in(email);
    attach_client(member, std::move(calls));
    auto device =
        run(*runtime_, member.client->enroll_device(protocol::runtime::NativeText::from_text("Desk"), std::nullopt));
    EXPECT_TRUE(device) << "enrolment failed: " << (device ? std::string() : device.error().display());
    if (device) member.device_id = device->device_id().text();
    return member;
  }

  // The wire form of an API refusal, or what the failure was.
  static std::string refusal_of(const client::error::ClientError& failure) {
    if (const auto* api = failure.as<client::error::ClientError::Api>()) {
      return protocol::runtime::schema::canonical_bytes(api->body);
    }
    return failure.display();
  }
  template <class T>
  static std::string refusal_of(const std::expected<T, client::error::ClientError>& result) {
    return result ? std::string("accepted") : refusal_of(result.error());
  }

  // What the live channel starts with; a test sets it before SetUp. The
  // service's own recognisers, lent: a service made for a test that never
  // dictates loads no speech model ahead of a first dictation.
  live::LiveOptions live_options_ = [] {
    live::LiveOptions lent;
    lent.recognisers = LentRecogniser::factory();
    return lent;
  }();
  // How many proof nonces the service's journal holds; a test sets it
  // before SetUp.
  std::size_t nonce_slots_ = store::NonceJournal::kSlots;
  // Where the accounts' deletions are held; by default before no step.
  DeletionGate deletion_gate_;
  // The desktop's bus that shows sign-in codes; a test sets it before SetUp.
  std::optional<std::string> session_bus_;
  // Called as each TLS handshake reads its client's hello; a test sets it
  // before SetUp.
  http::DuringHandshake during_handshake_;
  std::shared_ptr<async::CoreRuntime> runtime_ = *async::CoreRuntime::with_workers(2, "velunor-core");
  TemporaryFolder folder_;
  LogLines log_;
  std::shared_ptr<ShownCodes> codes_ = std::make_shared<ShownCodes>();
  std::atomic<std::int64_t> skew_ms_{0};
  // When not zero, the service's clock stands at this time.
  std::atomic<std::int64_t> pinned_ms_{0};
  std::unique_ptr<Service> service_;
  std::shared_ptr<client::http::DefaultHttpTransport> transport_;
  client::testing::CallLog calls_ = std::make_shared<std::vector<std::string>>();
};

}  // namespace velunor::service::testing

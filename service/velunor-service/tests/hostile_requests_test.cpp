// Requests a correct client never sends: each one is refused with the
// protocol's error body, never with a fault.

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>

#include "support/raw_connection.hpp"
#include "support/service_fixture.hpp"
#include "velunor/service/identity/device_proof.hpp"
#include "velunor/service/store/nonces.hpp"

namespace velunor::service::testing {
namespace {

class HostileRequestTest : public ServiceFixture {
 protected:
  // The member's last signed request, changed by `change` and sent again.
  std::string resent(Member& member, const std::function<void(client::SignedRequest&)>& change) {
    auto request = member.transport->last();
    EXPECT_TRUE(request);
    change(*request);
    auto answer = run(*runtime_, transport_->send(*request));
    return answer ? answer->body : "unsent";
  }
};

TEST_F(HostileRequestTest, AProofThatDoesNotFitItsRequestIsRefusedByReason) {
  Member self = enrolled("self@example.org");
  struct Case {
    const char* name;
    std::function<void(client::SignedRequest&)> change;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"no proof", [](auto& r) { r.headers.erase("x-velunor-device-signature"); },
       R"({"_tag":"DeviceProofRejected","reason":"missingProof"})"},
      {"a signature out of form",
       [](auto& r) { r.headers["x-velunor-device-signature"] = protocol::Secret(std::string(86, '+')); },
       R"({"_tag":"DeviceProofRejected","reason":"malformedProof"})"},
      {"a time with a leading zero",
       [](auto& r) {
         r.headers["x-velunor-device-timestamp"] =
             protocol::Secret("0" + std::string(r.headers["x-velunor-device-timestamp"].view()));
       },
       R"({"_tag":"DeviceProofRejected","reason":"malformedProof"})"},
      {"another query than the one signed", [](auto& r) { r.query = "contract=api-policy-1"; },
       R"({"_tag":"DeviceProofRejected","reason":"signatureInvalid"})"},
      {"an unknown device",
       [](auto& r) { r.headers["x-velunor-device-id"] = protocol::Secret("0b7e6d4c-3a21-4f5e-9d8c-7b6a5f4e3d2c"); },
       R"({"_tag":"DeviceProofRejected","reason":"unknownDevice"})"},
      {"another bearer scheme", [](auto& r) { r.headers["authorization"] = protocol::Secret("Basic dXNlcjpwdw=="); },
       R"({"_tag":"Unauthenticated","reason":"unsupportedTokenType"})"},
      {"a token the service never gave",
       [](auto& r) { r.headers["authorization"] = protocol::Secret("Bearer " + std::string(43, 'A')); },
       R"({"_tag":"Unauthenticated","reason":"invalidCredentials"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = client::control::ControlClient::target(client::operations::ControlOperation::listDevices);
    ASSERT_TRUE(run(*runtime_, self.client->perform(client::operations::ControlOperation::listDevices, *target, {})));
    EXPECT_EQ(resent(self, c.change), c.answer);
  }
}

TEST_F(HostileRequestTest, AProofFromOutsideTheTimeWindowIsRefused) {
  Member self = enrolled("self@example.org");
  skew_ms_ = 10 * 60 * 1000;
  EXPECT_EQ(refusal_of(run(*runtime_, self.client->bootstrap())),
            R"({"_tag":"DeviceProofRejected","reason":"timestampOutOfWindow"})");
}

constexpr const char* kReplayed = R"({"_tag":"DeviceProofRejected","reason":"nonceReused"})";

// A proof's own time says how long it can be accepted: one dated as far
// ahead of the service's clock as the window allows is still refused as a
// replay at the last moment the window accepts its second, after a restart
// of the service too.
TEST_F(HostileRequestTest, AProofDatedAheadIsAcceptedOnceForAsLongAsItsWindowLasts) {
  Member self = enrolled("self@example.org");
  const auto operation = client::operations::ControlOperation::listDevices;
  const auto target = client::control::ControlClient::target(operation);
  constexpr auto kWindow = identity::DeviceProofCheck::kWindowSeconds;
  std::optional<client::SignedRequest> first;
  std::int64_t second = 0;
  // The service's clock is set the window behind the second the request
  // will be signed in; a new second may begin meanwhile, so it is sent
  // until it lands on the window's edge.
  for (int tries = 0; tries < 5 && !first; ++tries) {
    const auto now = system_ms() / 1000;
    pinned_ms_ = (now - kWindow) * 1000;
    const bool accepted = run(*runtime_, self.client->perform(operation, *target, {})).has_value();
    auto sent = self.transport->last();
    ASSERT_TRUE(sent);
    second = std::stoll(std::string(sent->headers["x-velunor-device-timestamp"].view()));
    if (accepted && second == now) first = sent;
  }
  ASSERT_TRUE(first);
  const auto again = [&] {
    auto request = *first;
    request.origin = origin();
    auto answer = run(*runtime_, transport_->send(std::move(request)));
    return answer ? answer->body : "unsent";
  };
  pinned_ms_ = (second + kWindow) * 1000 + 999;
  EXPECT_EQ(again(), kReplayed);
  service_->stop();
  service_.reset();
  start();
  EXPECT_EQ(again(), kReplayed);
  // A moment later the window has passed it by.
  pinned_ms_ = (second + kWindow + 1) * 1000;
  EXPECT_EQ(again(), R"({"_tag":"DeviceProofRejected","reason":"timestampOutOfWindow"})");
}

// A signed read writes nothing to the database, so another process holding
// its write lock (as a disk too full for it to grow would) does not stop
// it, and its replay is refused all the same.
TEST_F(HostileRequestTest, ASignedReadNeedsNoDatabaseWriteAndIsStillAcceptedOnce) {
  Member self = enrolled("self@example.org");
  const auto operation = client::operations::ControlOperation::listDevices;
  auto held = database();
  held.execute("BEGIN IMMEDIATE");
  held.execute("DELETE FROM sign_in_attempts");
  EXPECT_EQ(refusal_of(run(*runtime_,
                           self.client->perform(operation, *client::control::ControlClient::target(operation), {}))),
            "accepted");
  EXPECT_EQ(resent(self, [](client::SignedRequest&) {}), kReplayed);
  held.execute("ROLLBACK");
}

// Another process holding the database's write lock holds up the writes
// that wait for it, and nothing else: a request that needs no database is
// answered meanwhile, and the write goes through once the lock is let go.
TEST_F(HostileRequestTest, AWriteWaitingForTheDatabaseHoldsUpNoOtherRequest) {
  auto held = database();
  held.execute("BEGIN IMMEDIATE");
  held.execute("DELETE FROM sign_in_attempts");
  auto waiting = std::async(
      std::launch::async, [&] { return send("POST", "/auth/email-code", R"({"email":"person@example.org"})").status; });
  EXPECT_EQ(send("GET", "/v1/no-such-thing", {}).status, 404u);
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  held.execute("ROLLBACK");
  EXPECT_EQ(waiting.get(), 200u);
}

TEST_F(HostileRequestTest, ABodyOverItsLimitIsRefusedBeforeItIsRead) {
  Member self = enrolled("self@example.org");
  auto answer = send("POST", "/v1/devices/enroll", std::string(64 * 1024 + 1, '{'));
  EXPECT_EQ(answer.status, 413);
  EXPECT_EQ(answer.body, R"({"_tag":"RequestTooLarge","limit":"body","maxBytes":65536})");
}

// A body's length is a count of digits: a sign, padding or a list of
// counts (which the parser would otherwise trim or take) is refused from
// the head, whose body is then never read as a request; the same count on
// two lines is taken, two counts are refused.
TEST_F(HostileRequestTest, AContentLengthOtherThanDigitsIsRefusedFromTheHead) {
  const std::string body = R"({"refreshToken":"AAAA"})";
  ASSERT_EQ(body.size(), 23u);
  const std::string unreadable =
      R"(HTTP/1.1 422 Unprocessable Entity {"_tag":"ValidationFailed","field":"request","rule":"format"})";
  struct Case {
    const char* field;
    bool plain;
  };
  const Case cases[] = {
      {"Content-Length: 23", true},
      {"content-length:23", true},
      {"Content-Length: +23", false},
      {"Content-Length:  23", false},
      {"Content-Length: 23 ", false},
      {"Content-Length:\t23\t", false},
      {"Content-Length: 23, 23", false},
      {"Content-Length: 023x", false},
      {"Content-Length: ", false},
      // Two lines of one count are one length, as HTTP allows; two counts
      // are none.
      {"Content-Length: 23\r\nContent-Length: 23", true},
      {"Content-Length: 23\r\nContent-Length: 24", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    RawConnection connection(service_->port());
    ASSERT_TRUE(connection.send(std::string("POST /auth/token HTTP/1.1\r\nHost: 127.0.0.1\r\n") + c.field +
                                "\r\nContent-Type: application/json\r\n\r\n" + body));
    const auto answer = connection.answer();
    if (c.plain) {
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 401")) << answer;
    } else {
      EXPECT_EQ(answer, unreadable);
    }
  }
}

TEST_F(HostileRequestTest, AnEnrolmentBodyOutOfFormNamesItsField) {
  Member self = sign_in("self@example.org");
  std::map<std::string, protocol::Secret> headers;
  headers.emplace("authorization", protocol::Secret("Bearer " + self.access_token));
  struct Case {
    const char* body;
    const char* answer;
  };
  const Case cases[] = {
      {"{", R"({"_tag":"ValidationFailed","field":"body","rule":"format"})"},
      {R"({"name":"Desk"})", R"({"_tag":"ValidationFailed","field":"publicKey","rule":"required"})"},
      {R"({"publicKey":7})", R"({"_tag":"ValidationFailed","field":"publicKey","rule":"type"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(send("POST", "/v1/devices/enroll", c.body, headers).body, c.answer);
  }
  EXPECT_EQ(send("GET", "/v1/no-such-thing", {}, headers).status, 404);
}

// A transport that sends nothing: it keeps the requests the client signs,
// to be sent by hand, and answers each as a success.
class KeptRequests final : public client::http::HttpTransport {
 public:
  asio::awaitable<client::http::SendResult> send(client::SignedRequest request) const override {
    std::lock_guard lock(mutex_);
    kept_.push_back(std::move(request));
    co_return client::http::HttpResponse{200, "{}", {}};
  }
  asio::awaitable<client::http::SendResult> send_observed(
      client::SignedRequest request, std::shared_ptr<client::http::CorrelationCell>) const override {
    co_return co_await send(std::move(request));
  }
  std::vector<client::SignedRequest> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(kept_, {});
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<client::SignedRequest> kept_;
};

// A journal of a few hundred nonces, as a device sending signed requests as
// fast as it can would fill the real one in minutes.
class SmallNonceJournalTest : public HostileRequestTest {
 protected:
  SmallNonceJournalTest() { nonce_slots_ = 256; }

  // `count` reads signed by the member's device, none sent yet.
  std::vector<client::SignedRequest> signed_reads(Member& member, int count) {
    const auto operation = client::operations::ControlOperation::listDevices;
    const auto target = client::control::ControlClient::target(operation);
    auto kept = std::make_shared<KeptRequests>();
    auto signer = client_with(member.access_token, member.keys, kept);
    for (int i = 0; i < count; ++i) (void)run(*runtime_, signer.perform(operation, *target, {}));
    return kept->take();
  }
  // Sent as they are, with no retry; the first answer that is not 200 and
  // how many were answered 200 before it.
  std::pair<std::string, int> first_refusal(std::vector<client::SignedRequest> requests) {
    int accepted = 0;
    for (auto& request : requests) {
      request.origin = origin();
      auto answer = run(*runtime_, transport_->send(std::move(request)));
      if (!answer) return {"unsent", accepted};
      if (answer->status != 200) return {answer->body, accepted};
      ++accepted;
    }
    return {"", accepted};
  }
};

// One device's signed reads fill its own share of the journal and no more:
// it is told to wait, and for how long, and every other account's device is
// answered as before.
TEST_F(SmallNonceJournalTest, ADeviceFillingItsShareIsToldToWaitAndNoOtherAccountIs) {
  Member flooding = enrolled("flooding@example.org");
  Member other = enrolled("other@example.org");
  const auto [refused, accepted] = first_refusal(signed_reads(flooding, 300));
  EXPECT_GT(accepted, 8);
  EXPECT_EQ(first_refusal(signed_reads(other, 8)), std::make_pair(std::string(), 8));
  ASSERT_TRUE(refused.starts_with(R"({"_tag":"RateLimited","retryAfterMs":)")) << refused << " after " << accepted;
  // Its wait is no longer than its oldest nonce is kept.
  const auto wait = std::stoll(refused.substr(refused.rfind(':') + 1));
  EXPECT_GT(wait, 0);
  EXPECT_LE(wait, (2 * identity::DeviceProofCheck::kWindowSeconds + 1) * 1000);
}

// Restarted with a journal whose every slot is kept (by nonces of no known
// account, as those carried over from the database are), the service
// refuses a signed request as overloaded, and says the true wait: until
// the first of those nonces is let go.
TEST_F(SmallNonceJournalTest, AFullJournalsRefusalSaysTheWaitUntilASlotFrees) {
  Member self = enrolled("self@example.org");
  service_->stop();
  service_.reset();
  const auto now = system_ms();
  {
    // In place of the one that holds the enrolment's nonce, whose wait
    // would be its own.
    const auto file = folder_.path() / "data" / Service::kNonceFile;
    std::filesystem::remove(file);
    auto journal = store::NonceJournal::open(file, now, nonce_slots_);
    ASSERT_TRUE(journal) << journal.error();
    for (std::size_t i = 0; i < nonce_slots_; ++i) {
      const auto kept = now + 120'000 + static_cast<std::int64_t>(i);
      ASSERT_EQ((*journal)->record({}, "carried-" + std::to_string(i), now, kept).recorded,
                store::NonceJournal::Recorded::fresh);
    }
  }
  pinned_ms_ = now + 20'000;
  start();
  EXPECT_EQ(first_refusal(signed_reads(self, 1)),
            std::make_pair(std::string(R"({"_tag":"ServerOverloaded","retryAfterMs":100000})"), 0));
}

// Records the account's nonces (each kept ten minutes from `now`), on
// devices of their own share each, until it is told its share is full; how
// many it recorded. `nonce` numbers them.
std::size_t fill_share(store::NonceJournal& journal, const std::string& account, int& nonce, std::int64_t now) {
  using Recorded = store::NonceJournal::Recorded;
  std::size_t recorded = 0;
  for (int device = 0;; ++device) {
    const std::string device_id = account + "-device-" + std::to_string(device);
    for (;;) {
      const auto outcome = journal.record({account, device_id}, "nonce-" + std::to_string(++nonce), now, now + 600'000);
      if (outcome.recorded == Recorded::deviceFull) break;
      if (outcome.recorded != Recorded::fresh) {
        EXPECT_EQ(outcome.recorded, Recorded::accountFull) << account;
        EXPECT_GT(outcome.retry_after_ms, 0);
        return recorded;
      }
      ++recorded;
    }
  }
}

// Accounts that each fill their share of the journal, as many as join,
// never fill the whole of it: each new one finds a smaller share, and an
// account that holds no nonce is still recorded.
TEST(NonceJournalShares, AccountsAtTheirFillLeaveRoomForTheOthers) {
  TemporaryFolder folder;
  constexpr std::size_t kSlots = 256;
  constexpr std::int64_t kNow = 1'000'000;
  auto journal = store::NonceJournal::open(folder.path() / "nonces", kNow, kSlots);
  ASSERT_TRUE(journal) << journal.error();
  using Recorded = store::NonceJournal::Recorded;
  int nonce = 0;
  const auto fill = [&](const std::string& account) { return fill_share(**journal, account, nonce, kNow); };
  std::size_t together = 0;
  std::vector<std::size_t> shares;
  for (int account = 0; account < 8; ++account) {
    const auto share = fill("account-" + std::to_string(account));
    shares.push_back(share);
    together += share;
    ASSERT_LT(together, kSlots) << account;
  }
  // The first holds a quarter; each later share is no larger than the one
  // before, and none is empty.
  EXPECT_EQ(shares.front(), kSlots / 4);
  for (std::size_t i = 1; i < shares.size(); ++i) {
    EXPECT_LE(shares[i], shares[i - 1]) << i;
    EXPECT_GT(shares[i], 0u) << i;
  }
  // An account that holds none is recorded; a replay is still seen.
  EXPECT_EQ((*journal)->record({"newcomer", "its-device"}, "its-nonce", kNow, kNow + 600'000).recorded,
            Recorded::fresh);
  EXPECT_EQ((*journal)->record({"newcomer", "its-device"}, "its-nonce", kNow, kNow + 600'000).recorded, Recorded::seen);
  // Once their nonces are let go, the first account has its quarter again.
  EXPECT_EQ(fill("account-0"), 0u);
  const std::int64_t later = kNow + 600'000;
  EXPECT_EQ((*journal)->record({"account-0", "again"}, "later-nonce", later, later + 600'000).recorded,
            Recorded::fresh);
}

// A restart keeps each share: a device at its fill before it, and the
// four accounts at theirs, are still told to wait until their oldest nonce
// is let go, while the accounts that held none go on as before, and none
// fills what is left.
TEST(NonceJournalShares, EachShareHoldsAcrossARestart) {
  TemporaryFolder folder;
  constexpr std::size_t kSlots = 256;
  constexpr std::int64_t kNow = 1'000'000;
  constexpr std::int64_t kLater = kNow + 2'000;
  using Recorded = store::NonceJournal::Recorded;
  const auto file = folder.path() / "nonces";
  int nonce = 0;
  std::size_t together = 0;
  {
    auto journal = store::NonceJournal::open(file, kNow, kSlots);
    ASSERT_TRUE(journal) << journal.error();
    for (;;) {
      const auto outcome =
          (*journal)->record({"solo", "its-device"}, "nonce-" + std::to_string(++nonce), kNow, kNow + 600'000);
      if (outcome.recorded != Recorded::fresh) {
        ASSERT_EQ(outcome.recorded, Recorded::deviceFull);
        break;
      }
      ++together;
    }
    for (int account = 0; account < 4; ++account) {
      together += fill_share(**journal, "account-" + std::to_string(account), nonce, kNow);
    }
  }
  auto journal = store::NonceJournal::open(file, kLater, kSlots);
  ASSERT_TRUE(journal) << journal.error();
  for (int account = 0; account < 4; ++account) {
    const auto outcome = (*journal)->record({"account-" + std::to_string(account), "a-new-device"},
                                            "after-" + std::to_string(account), kLater, kLater + 600'000);
    EXPECT_EQ(outcome.recorded, Recorded::accountFull) << account;
    EXPECT_EQ(outcome.retry_after_ms, kNow + 600'000 - kLater) << account;
  }
  const auto device = (*journal)->record({"solo", "its-device"}, "after-solo", kLater, kLater + 600'000);
  EXPECT_EQ(device.recorded, Recorded::deviceFull);
  EXPECT_EQ(device.retry_after_ms, kNow + 600'000 - kLater);
  for (int account = 4; account < 8; ++account) {
    const auto share = fill_share(**journal, "account-" + std::to_string(account), nonce, kLater);
    EXPECT_GT(share, 0u) << account;
    together += share;
    ASSERT_LT(together, kSlots) << account;
  }
}

// A journal whose every slot is kept (here by nonces of no known account,
// as those carried over from the database are) tells a proof to wait until
// its first slot frees, and after a restart too; then that slot is free.
TEST(NonceJournalShares, AFullJournalSaysTheWaitUntilItsFirstSlotFrees) {
  TemporaryFolder folder;
  constexpr std::size_t kSlots = 16;
  constexpr std::int64_t kNow = 1'000'000;
  using Recorded = store::NonceJournal::Recorded;
  const auto file = folder.path() / "nonces";
  const store::NonceJournal::Holder member{"an-account", "its-device"};
  {
    auto journal = store::NonceJournal::open(file, kNow, kSlots);
    ASSERT_TRUE(journal) << journal.error();
    for (std::size_t i = 0; i < kSlots; ++i) {
      ASSERT_EQ(
          (*journal)
              ->record({}, "carried-" + std::to_string(i), kNow, kNow + 5'000 + 100 * static_cast<std::int64_t>(i))
              .recorded,
          Recorded::fresh);
    }
    const auto full = (*journal)->record(member, "one-more", kNow + 1'000, kNow + 600'000);
    EXPECT_EQ(full.recorded, Recorded::full);
    EXPECT_EQ(full.retry_after_ms, 4'000);
  }
  auto journal = store::NonceJournal::open(file, kNow + 2'000, kSlots);
  ASSERT_TRUE(journal) << journal.error();
  const auto full = (*journal)->record(member, "one-more", kNow + 2'000, kNow + 600'000);
  EXPECT_EQ(full.recorded, Recorded::full);
  EXPECT_EQ(full.retry_after_ms, 3'000);
  EXPECT_EQ((*journal)->record(member, "one-more", kNow + 5'000, kNow + 600'000).recorded, Recorded::fresh);
  EXPECT_EQ((*journal)->record(member, "carried-1", kNow + 5'000, kNow + 600'000).recorded, Recorded::seen);
}

// A removed account's nonces are still refused a second time, before and
// after a restart, but nothing in the journal names the account or its
// devices any more; the others' are as they were.
TEST(NonceJournalShares, AForgottenAccountsNoncesAreStillRefusedAndNameItNoMore) {
  TemporaryFolder folder;
  constexpr std::size_t kSlots = 64;
  constexpr std::int64_t kNow = 1'000'000;
  using Recorded = store::NonceJournal::Recorded;
  const auto file = folder.path() / "nonces";
  const auto found = [&](const std::string& id) {
    const auto bytes = store::read_file(file).value_or("");
    return bytes.find(journal_tag_of(id)) != std::string::npos;
  };
  {
    auto journal = store::NonceJournal::open(file, kNow, kSlots);
    ASSERT_TRUE(journal) << journal.error();
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(
          (*journal)->record({"leaving", "leaving-device"}, "gone-" + std::to_string(i), kNow, kNow + 600'000).recorded,
          Recorded::fresh);
    }
    ASSERT_EQ((*journal)->record({"staying", "staying-device"}, "kept", kNow, kNow + 600'000).recorded,
              Recorded::fresh);
    ASSERT_TRUE(found("leaving") && found("leaving-device"));
    (*journal)->forget_account("leaving");
    EXPECT_FALSE(found("leaving"));
    EXPECT_FALSE(found("leaving-device"));
    EXPECT_TRUE(found("staying") && found("staying-device"));
    EXPECT_EQ((*journal)->record({"staying", "staying-device"}, "gone-0", kNow, kNow + 600'000).recorded,
              Recorded::seen);
  }
  auto journal = store::NonceJournal::open(file, kNow + 1, kSlots);
  ASSERT_TRUE(journal) << journal.error();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(
        (*journal)->record({"another", "its-device"}, "gone-" + std::to_string(i), kNow + 1, kNow + 600'000).recorded,
        Recorded::seen)
        << i;
  }
  EXPECT_EQ((*journal)->record({"staying", "staying-device"}, "kept", kNow + 1, kNow + 600'000).recorded,
            Recorded::seen);
}

// A journal written before its slots said whose nonces they held (32 bytes
// a slot: the digest's first half, the time it is kept until, the check)
// is still read: its nonces are refused a second time, before and after
// the next restart, and it is written anew in the form of today.
TEST(NonceJournalShares, AJournalWhoseSlotsNameNoAccountIsStillRead) {
  TemporaryFolder folder;
  constexpr std::size_t kSlots = 16;
  constexpr std::int64_t kNow = 1'000'000;
  using Recorded = store::NonceJournal::Recorded;
  const auto file = folder.path() / "nonces";
  const auto mixed = [](std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
  };
  std::array<std::array<std::uint64_t, 4>, kSlots> slots{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string nonce = "old-" + std::to_string(i);
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(nonce.data()), nonce.size(), digest.data());
    auto& slot = slots[i * 3];
    std::memcpy(&slot[0], digest.data(), 8);
    std::memcpy(&slot[1], digest.data() + 8, 8);
    slot[2] = static_cast<std::uint64_t>(kNow + 60'000);
    slot[3] = mixed(slot[0] ^ mixed(slot[1] ^ mixed(slot[2]))) | 1;
  }
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(slots.data()), sizeof slots);
  }
  ASSERT_EQ(std::filesystem::file_size(file), kSlots * 32);
  for (const std::int64_t now : {kNow, kNow + 1}) {
    auto journal = store::NonceJournal::open(file, now, kSlots);
    ASSERT_TRUE(journal) << journal.error();
    EXPECT_EQ(std::filesystem::file_size(file), kSlots * store::NonceJournal::kSlotBytes);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(
          (*journal)->record({"an-account", "its-device"}, "old-" + std::to_string(i), now, now + 600'000).recorded,
          Recorded::seen)
          << i;
    }
    EXPECT_EQ(
        (*journal)->record({"an-account", "its-device"}, "new-" + std::to_string(now), now, now + 600'000).recorded,
        Recorded::fresh);
  }
}

}  // namespace
}  // namespace velunor::service::testing

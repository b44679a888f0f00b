// What strangers on the same computer can cost the service: connections by
// the hundred, bodies left unfinished, a client too slow to let a stop
// through. Each is bounded, and known clients keep being answered.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/desktop_notices.hpp"
#include "support/other_account.hpp"
#include "support/raw_connection.hpp"
#include "support/service_fixture.hpp"
#include "support/service_program.hpp"

namespace velunor::service::testing {
namespace {

// The other account's side of a test: TLS connections to the service, by
// hand, as another account of this computer would make them.
constexpr const char* kStrangerTools = R"py(
import select, socket, ssl, sys, time
port = int(sys.argv[1])
context = ssl._create_unverified_context()
def connect(secure=True):
    plain = socket.create_connection(("127.0.0.1", port))
    plain.settimeout(120)
    return context.wrap_socket(plain) if secure else plain
def head(path, length):
    return ("POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Content-Length: %d\r\n\r\n" % (path, length)).encode()
def answer(connection):
    got = b""
    try:
        while b"\r\n\r\n" not in got:
            chunk = connection.recv(4096)
            if not chunk:
                return "closed"
            got += chunk
        top, _, rest = got.partition(b"\r\n\r\n")
        length = 0
        for line in top.split(b"\r\n"):
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":")[1])
        while len(rest) < length:
            chunk = connection.recv(4096)
            if not chunk:
                break
            rest += chunk
    except (OSError, ssl.SSLError):
        return "closed"
    return top.split(b"\r\n")[0].decode().split(" ", 2)[1] + " " + rest[:length].decode()
def say(text):
    print(text, flush=True)
)py";

// Strangers' refusals are counted on a line now and then, never a line
// each: how many of the service's lines name `what`.
std::size_t lines_with(const std::vector<std::string>& lines, std::string_view what) {
  return static_cast<std::size_t>(
      std::ranges::count_if(lines, [&](const std::string& line) { return line.find(what) != std::string::npos; }));
}

class StrangerTest : public ServiceFixture {};

// Holds every stranger's TLS handshake as it reads the client's hello,
// on the thread doing that handshake, until let go.
class HandshakeGate {
 public:
  http::DuringHandshake hook() {
    return [this](std::optional<std::uint32_t> peer_user) {
      const int policy = ::sched_getscheduler(0);
      std::unique_lock lock(mutex_);
      (peer_user == ::geteuid() ? owners_policy_ : strangers_policy_) = policy;
      if (peer_user == ::geteuid()) return;
      ++held_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return let_go_; });
    };
  }
  // Waits until a handshake is held; false when none was within a minute.
  bool wait_held() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [this] { return held_ > 0; });
  }
  void let_go() {
    std::lock_guard lock(mutex_);
    let_go_ = true;
    changed_.notify_all();
  }
  // The scheduling policy of the thread that made the last handshake of
  // the owner's, and of a stranger's; -1 before one.
  int owners_policy() {
    std::lock_guard lock(mutex_);
    return owners_policy_;
  }
  int strangers_policy() {
    std::lock_guard lock(mutex_);
    return strangers_policy_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int owners_policy_ = -1;
  int strangers_policy_ = -1;
  int held_ = 0;
  bool let_go_ = false;
};

class HeldHandshakeTest : public ServiceFixture {
 protected:
  HeldHandshakeTest() { during_handshake_ = gate_.hook(); }
  void TearDown() override {
    gate_.let_go();
    ServiceFixture::TearDown();
  }
  HandshakeGate gate_;
};

// A stranger's handshakes, held in the middle of their work for as long as
// the test likes, keep none of the owner's new connections waiting: they
// are secured and answered meanwhile, and the stranger's go through once
// let go.
TEST_F(HeldHandshakeTest, AStrangersHandshakesInTheirWorkKeepNoOwnersConnectionWaiting) {
  if (!OtherAccount::possible()) GTEST_SKIP() << "only root can connect as another account";
  const std::string script = std::string(kStrangerTools) + R"py(
import threading
secured = []
def one():
    try:
        connect().close()
        secured.append(True)
    except (OSError, ssl.SSLError):
        pass
threads = [threading.Thread(target=one) for _ in range(8)]
for thread in threads:
    thread.start()
say("connecting")
for thread in threads:
    thread.join()
say("secured %d" % len(secured))
)py";
  OtherAccount stranger(script, {std::to_string(service_->port())});
  ASSERT_EQ(stranger.line(), "connecting");
  ASSERT_TRUE(gate_.wait_held());
  const std::string read = "GET /v1/account-deletion HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (int i = 0; i < 3; ++i) {
    RawConnection owner(service_->port());
    ASSERT_TRUE(owner.secured()) << i;
    ASSERT_TRUE(owner.send(read)) << i;
    EXPECT_EQ(owner.answer(), R"(HTTP/1.1 401 Unauthorized {"_tag":"Unauthenticated","reason":"missingCredentials"})")
        << i;
  }
  gate_.let_go();
  EXPECT_EQ(stranger.line(), "secured 8");
  EXPECT_EQ(stranger.finish(), 0);
}

// A stranger's handshake runs on a thread of the kernel's idle class, from
// which any other thread that wakes (the owner's answer's, the owner's
// client's) takes the core at once, not after the handshake's time slice;
// the owner's handshake runs in the ordinary class.
TEST_F(HeldHandshakeTest, AStrangersHandshakeTakesOnlyTheCpuNoOtherThreadWants) {
  if (!OtherAccount::possible()) GTEST_SKIP() << "only root can connect as another account";
  const std::string script = std::string(kStrangerTools) + R"py(
say("connecting")
try:
    connect().close()
    say("secured")
except (OSError, ssl.SSLError):
    say("refused")
)py";
  OtherAccount stranger(script, {std::to_string(service_->port())});
  ASSERT_EQ(stranger.line(), "connecting");
  ASSERT_TRUE(gate_.wait_held());
  EXPECT_EQ(gate_.strangers_policy(), SCHED_IDLE);
  RawConnection owner(service_->port());
  ASSERT_TRUE(owner.secured());
  EXPECT_EQ(gate_.owners_policy(), SCHED_OTHER);
  gate_.let_go();
  EXPECT_EQ(stranger.line(), "secured");
  EXPECT_EQ(stranger.finish(), 0);
}

// The service's own program under a descriptor limit of 256, its notices on
// a desktop of its own; `ready` is its line saying where it answers, empty
// if it never said.
struct CappedService {
  TemporaryFolder folder;
  TestDesktop desktop{folder.path() / "desktop"};
  Program program{{"--listen", "127.0.0.1:0", "--data", (folder.path() / "data").string()},
                  {"/usr/bin/prlimit", "--nofile=256:256", "--"},
                  {{"DBUS_SESSION_BUS_ADDRESS", desktop.bus.address()}}};
  std::string ready = program.until("answering on https://127.0.0.1:");
  std::chrono::steady_clock::time_point answering = std::chrono::steady_clock::now();

  std::uint16_t port() const {
    return static_cast<std::uint16_t>(std::stoi(ready.substr(ready.find("127.0.0.1:") + 10)));
  }
};

// A stranger's megabyte is refused from the head, before it is sent: the
// service holds none of it.
TEST_F(StrangerTest, ABodyIsReadOnlyOnceTheHeadsTokenHolds) {
  struct Case {
    const char* name;
    std::string extra;
    const char* answer;
  };
  const Case cases[] = {
      {"no token", "", R"(HTTP/1.1 401 Unauthorized {"_tag":"Unauthenticated","reason":"missingCredentials"})"},
      {"a token the service never gave", "Authorization: Bearer " + std::string(43, 'A') + "\r\n",
       R"(HTTP/1.1 401 Unauthorized {"_tag":"Unauthenticated","reason":"invalidCredentials"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection stranger(service_->port());
    ASSERT_TRUE(stranger.send(head("POST", "/v1/reliability-events", 1024 * 1024, c.extra)));
    EXPECT_EQ(stranger.answer(), c.answer);
  }
  // A held token's body is read and answered as ever.
  Member self = sign_in("self@example.org");
  RawConnection known(service_->port());
  const std::string body(1000, ' ');
  ASSERT_TRUE(known.send(
      head("POST", "/v1/reliability-events", body.size(), "Authorization: Bearer " + self.access_token + "\r\n") +
      body));
  EXPECT_EQ(known.answer(), R"(HTTP/1.1 401 Unauthorized {"_tag":"DeviceProofRejected","reason":"missingProof"})");
}

// A stop ends within its grace even while a client sends its body a byte
// at a time, or not at all.
TEST_F(StrangerTest, AStopEndsEveryConnectionHoweverSlowItsClient) {
  Member self = sign_in("self@example.org");
  RawConnection stranger(service_->port());
  ASSERT_TRUE(stranger.send(head("POST", "/auth/email-code", 4096) + "{"));
  RawConnection known(service_->port());
  ASSERT_TRUE(known.send(
      head("POST", "/v1/reliability-events", 100000, "Authorization: Bearer " + self.access_token + "\r\n") + "["));
  service_->stop();
  // Both were closed without an answer: nothing of either body came.
  EXPECT_EQ(stranger.answer(), "");
  EXPECT_EQ(known.answer(), "");
}

// The service's own program under a descriptor limit of 256: another
// account's flood of idle connections, opened again as fast as the service
// closes them, never keeps out a known client's requests or a newcomer's.
TEST(FloodTest, AFloodOfIdleConnectionsLeavesKnownClientsAndNewcomersAnswered) {
  if (!OtherAccount::possible()) GTEST_SKIP() << "only root can connect as another account";
  CappedService service;
  ASSERT_FALSE(service.ready.empty());
  auto& program = service.program;
  auto& desktop = service.desktop;
  const auto port = service.port();
  // A known client: signed in, its connection kept alive.
  RawConnection known(port);
  const std::string ask = R"({"email":"me@example.org"})";
  ASSERT_TRUE(known.send(head("POST", "/auth/email-code", ask.size()) + ask));
  const auto asked = known.answer();
  ASSERT_TRUE(asked.starts_with("HTTP/1.1 200 OK")) << asked;
  const auto attempt = text_member(asked.substr(asked.find('{')), "attemptId");
  const auto shown = desktop.notices.wait_for(1);
  ASSERT_EQ(shown.size(), 1u);
  const auto code = shown[0].code();
  const std::string verify = R"({"attemptId":")" + attempt + R"(","code":")" + code + R"("})";
  ASSERT_TRUE(known.send(head("POST", "/auth/verify", verify.size()) + verify));
  const auto verified = known.answer();
  ASSERT_TRUE(verified.starts_with("HTTP/1.1 200 OK")) << verified;
  const auto token = text_member(verified.substr(verified.find('{')), "accessToken");
  ASSERT_EQ(token.size(), 43u);
  const std::string read =
      "GET /v1/account-deletion HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
  const std::string not_asked = R"(HTTP/1.1 404 Not Found {"_tag":"NotFound","resource":"accountDeletion"})";
  ASSERT_TRUE(known.send(read));
  ASSERT_EQ(known.answer(), not_asked);

  // The flood, by another account: more idle connections than the service
  // has descriptors, each opened again as soon as the service closes it.
  const std::string script = std::string(kStrangerTools) + R"py(
import selectors
watch = selectors.DefaultSelector()
def reopen():
    try:
        watch.register(connect(secure=False), selectors.EVENT_READ)
    except OSError:
        pass
for _ in range(400):
    reopen()
watch.register(sys.stdin, selectors.EVENT_READ)
say("flooding")
while True:
    for key, _ in watch.select():
        if key.fileobj is sys.stdin:
            sys.exit(0)
        watch.unregister(key.fileobj)
        key.fileobj.close()
        reopen()
)py";
  OtherAccount flood(script, {std::to_string(port)});
  ASSERT_EQ(flood.line(), "flooding");
  // The known client is answered through the flood, and a newcomer gets in.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(known.send(read));
    EXPECT_EQ(known.answer(), not_asked) << i;
  }
  RawConnection newcomer(port);
  EXPECT_TRUE(newcomer.secured());
  EXPECT_TRUE(newcomer.send(read));
  EXPECT_EQ(newcomer.answer(), not_asked);
  EXPECT_EQ(flood.finish(), 0);
  program.signal(SIGTERM);
  EXPECT_FALSE(program.until("notice: stopped").empty());
  EXPECT_EQ(program.exit_status(), 0);
}

// The service's own program started under a soft descriptor limit of 256
// and a hard one of 1,024 raises the soft one to the hard one and sizes its
// connection cap from that: 160 of the owner's connections open at once
// (past the 128 that half the soft limit would allow) are each answered.
TEST(FloodTest, TheProgramsConnectionCapIsSizedFromItsHardDescriptorLimit) {
  TemporaryFolder folder;
  Program program{{"--listen", "127.0.0.1:0", "--data", (folder.path() / "data").string()},
                  {"/usr/bin/prlimit", "--nofile=256:1024", "--"}};
  const auto ready = program.until("answering on https://127.0.0.1:");
  ASSERT_FALSE(ready.empty());
  const auto port = static_cast<std::uint16_t>(std::stoi(ready.substr(ready.find("127.0.0.1:") + 10)));
  const std::string read = "GET /v1/account-deletion HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::vector<std::unique_ptr<RawConnection>> open;
  for (int i = 0; i < 160; ++i) {
    open.push_back(std::make_unique<RawConnection>(port));
    ASSERT_TRUE(open.back()->secured()) << i;
  }
  for (std::size_t i = 0; i < open.size(); ++i) {
    ASSERT_TRUE(open[i]->send(read)) << i;
    EXPECT_TRUE(open[i]->answer().starts_with("HTTP/1.1 401 ")) << i;
  }
  open.clear();
  program.signal(SIGTERM);
  EXPECT_FALSE(program.until("notice: stopped").empty());
  EXPECT_EQ(program.exit_status(), 0);
}

// Another account fills the room its bodies share with unfinished
// refreshes, and asks for codes besides: the owner still asks for a code,
// signs in and refreshes, none of it waiting for room, while the other
// account's sign-in is refused from the head alone and its refusals are
// counted on the log rather than written a line each. (The other account's
// unfinished bodies are dropped ten seconds on; until then the room is
// full.)
TEST_F(StrangerTest, AnotherAccountHoldingTheBodyRoomLeavesTheOwnersSignInAnswered) {
  if (!OtherAccount::possible()) GTEST_SKIP() << "only root can make requests as another account";
  const std::string script = std::string(kStrangerTools) + R"py(
body = ('{"refreshToken":"%s"}' % ("A" * 43)).ljust(4096).encode()
# Secured first, then every head at once: each unfinished body is dropped
# ten seconds after its head, so the room is full for that long.
# A connection the service turns away at its handshake (this account holds
# its share of them, which a busy machine reaches sooner) holds nothing.
def opened():
    try:
        return connect()
    except (OSError, ssl.SSLError):
        return None
def sent(connection, data):
    try:
        connection.sendall(data)
        return True
    except (OSError, ssl.SSLError):
        return False
holding = [c for c in (opened() for _ in range(1024 * 1024 // 4096)) if c is not None]
for connection in holding:
    sent(connection, head("/auth/token", 4096) + b"{")
for _ in range(300):
    probe = opened()
    if probe is not None and sent(probe, head("/auth/token", 4096) + body) and answer(probe).startswith("503"):
        say("full")
        break
else:
    say("never full")
sys.stdin.readline()
# The room's part is over: its connections go, and until the service has
# seen them go this account's share of connections may still be full, so
# a connection turned away (at its handshake, or closed unanswered) is
# made again until a hundred requests are answered (within fifty seconds:
# the log's count of refusals is told at most once a minute).
for connection in holding:
    connection.close()
asked, answered = set(), 0
deadline = time.monotonic() + 50
while answered < 100 and time.monotonic() < deadline:
    asking = opened()
    if asking is not None and sent(asking, head("/auth/email-code", 4096)):
        answered_with = answer(asking)
        if answered_with != "closed":
            asked.add(answered_with)
            answered += 1
say(" | ".join(sorted(asked)))
sys.stdin.read()
)py";
  OtherAccount stranger(script, {std::to_string(service_->port())});
  // On a machine too slow to set up the other account's connections
  // within their ten seconds the room is never full; what the owner is
  // answered is the same either way.
  const auto filled = stranger.line();
  ASSERT_TRUE(filled == "full" || filled == "never full") << filled;
  if (filled != "full") RecordProperty("room", "never full");
  Member self = sign_in("self@example.org");
  ASSERT_EQ(self.refresh_token.size(), 43u);
  const auto refreshed = send("POST", "/auth/token", R"({"refreshToken":")" + self.refresh_token + R"("})");
  EXPECT_EQ(refreshed.status, 200) << refreshed.body;
  stranger.say("go");
  EXPECT_EQ(stranger.line(), R"(403 {"_tag":"Forbidden","reason":"notPermitted"})");
  EXPECT_EQ(stranger.finish(), 0);
  const auto lines = log_.lines();
  EXPECT_EQ(lines_with(lines, "/auth/email-code 403"), 0u);
  EXPECT_EQ(lines_with(lines, "/auth/token 503"), 0u);
  EXPECT_GE(lines_with(lines, "of uid 65534 refused"), 1u);
  EXPECT_LE(lines_with(lines, "of uid 65534 refused"), 4u);
}

// The owner's own client refused again and again (a client looping on a
// lost token) is counted on the log as a stranger is, not a line each.
TEST_F(StrangerTest, TheOwnersRefusedRequestsAreCountedNotLoggedEach) {
  RawConnection looping(service_->port());
  const std::string read = "GET /v1/account-deletion HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(looping.send(read));
    ASSERT_TRUE(looping.answer().starts_with("HTTP/1.1 401 ")) << i;
  }
  const auto lines = log_.lines();
  EXPECT_EQ(lines_with(lines, "info: GET "), 0u);
  const auto counted = lines_with(lines, "requests of uid " + std::to_string(::geteuid()) + " refused");
  EXPECT_GE(counted, 1u);
  EXPECT_LE(counted, 2u);
}

// The owner's own client on a dual-stack socket reaches the service as
// ::ffff:127.0.0.1: it is still the owner's, and may ask for a code.
TEST_F(StrangerTest, TheOwnersClientOnADualStackSocketIsTheOwners) {
  RawConnection mapped(connect_mapped_to(service_->port()), true);
  ASSERT_TRUE(mapped.secured());
  const std::string ask = R"({"email":"self@example.org"})";
  ASSERT_TRUE(mapped.send(head("POST", "/auth/email-code", ask.size()) + ask));
  EXPECT_TRUE(mapped.answer().starts_with("HTTP/1.1 200 OK"));
}

// What this process has read through read() and its kin, files in /proc
// among them (what its sockets receive is not counted).
std::uint64_t bytes_read_by_this_process() {
  std::ifstream io("/proc/self/io");
  std::string name;
  std::uint64_t value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

// Another account, holding 400 loopback connections of its own open (which
// lengthen the kernel's TCP tables), sends sign-in requests whose
// connections it resets as soon as each is sent, so that the kernel keeps
// neither end of them: each is refused, as its last one (read to its
// answer) is, and none makes the service read the kernel's tables: all it
// reads meanwhile is less than one reading of them.
TEST_F(StrangerTest, AnotherAccountsResetSignInsNeverMakeTheServiceReadTheKernelsTables) {
  if (!OtherAccount::possible()) GTEST_SKIP() << "only root can make requests as another account";
  const std::string script = std::string(kStrangerTools) + R"py(
import struct
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(512)
held = []
for _ in range(400):
    held.append(socket.create_connection(listener.getsockname()))
    held.append(listener.accept()[0])
body = b'{"email":"me@example.org"}'
ask = head("/auth/email-code", len(body)) + body
say("holding")
sys.stdin.readline()
for _ in range(50):
    connection = connect()
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    # Once the service's side of the handshake is through, so that it reads
    # the request.
    ready = select.poll()
    ready.register(connection, select.POLLIN)
    ready.poll(1000)
    connection.sendall(ask)
    connection.close()
last = connect()
last.sendall(ask)
say(answer(last))
sys.stdin.read()
)py";
  OtherAccount stranger(script, {std::to_string(service_->port())});
  ASSERT_EQ(stranger.line(), "holding");
  std::ifstream table("/proc/net/tcp");
  const std::string tables((std::istreambuf_iterator<char>(table)), std::istreambuf_iterator<char>());
  ASSERT_GT(tables.size(), std::size_t{800} * 100);
  const auto before = bytes_read_by_this_process();
  stranger.say("go");
  EXPECT_EQ(stranger.line(), R"(403 {"_tag":"Forbidden","reason":"notPermitted"})");
  EXPECT_LT(bytes_read_by_this_process() - before, tables.size()) << "with tables of " << tables.size() << " bytes";
  EXPECT_EQ(stranger.finish(), 0);
}

// Whose a connection is, is asked of the kernel once, as it is accepted:
// the owner's client that shuts its sending half after its request (a
// socket the kernel no longer vouches for by then) is still the owner's
// and may ask for a code.
TEST_F(StrangerTest, TheOwnersConnectionIsTheOwnersForAllItCarries) {
  RawConnection owner(service_->port());
  ASSERT_TRUE(owner.secured());
  const std::string ask = R"({"email":"self@example.org"})";
  ASSERT_TRUE(owner.send(head("POST", "/auth/email-code", ask.size()) + ask));
  owner.shut_sending();
  const auto answer = owner.answer();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK")) << answer;
}

// At the connection cap (the service's program under a descriptor limit of
// 256) another account opens secured connections and leaves them idle,
// more than the cap: they make room for each other and never take the place
// of the owner's connections, neither one secured with no request yet nor
// one still without its handshake, and the service says which account's
// connections it refuses, once.
TEST(FloodTest, AnotherAccountsIdleConnectionsNeverTakeTheOwnersPlace) {
  if (!OtherAccount::possible()) GTEST_SKIP() << "only root can connect as another account";
  CappedService service;
  ASSERT_FALSE(service.ready.empty());
  auto& program = service.program;
  const auto began = service.answering;
  const auto port = service.port();
  RawConnection secured(port);
  ASSERT_TRUE(secured.secured());
  const std::string script = std::string(kStrangerTools) + R"py(
held = []
def hold(count):
    for _ in range(count):
        try:
            held.append(connect())
        except (OSError, ssl.SSLError):
            pass
hold(200)
say("held")
sys.stdin.readline()
hold(20)
say("held more")
sys.stdin.read()
)py";
  OtherAccount stranger(script, {std::to_string(port)});
  ASSERT_EQ(stranger.line(), "held");
  // One of the owner's connected meanwhile, its handshake still to come
  // when the other account's next connections arrive.
  RawConnection unsecured(connect_to(port), false);
  stranger.say("go");
  ASSERT_EQ(stranger.line(), "held more");
  const std::string read = "GET /v1/account-deletion HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string refused = R"(HTTP/1.1 401 Unauthorized {"_tag":"Unauthenticated","reason":"missingCredentials"})";
  ASSERT_TRUE(unsecured.secure());
  ASSERT_TRUE(unsecured.send(read));
  EXPECT_EQ(unsecured.answer(), refused);
  ASSERT_TRUE(secured.send(read));
  EXPECT_EQ(secured.answer(), refused);
  RawConnection newcomer(port);
  ASSERT_TRUE(newcomer.send(read));
  EXPECT_EQ(newcomer.answer(), refused);
  EXPECT_EQ(stranger.finish(), 0);
  program.signal(SIGTERM);
  std::size_t told = 0;
  for (auto line = program.line(); !line.empty(); line = program.line()) {
    if (line.find("connections of uid 65534 refused") != std::string::npos) ++told;
  }
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - began);
  EXPECT_GE(told, 1u);
  EXPECT_LE(told, 1u + static_cast<std::size_t>(minutes.count()));
  EXPECT_EQ(program.exit_status(), 0);
}

// At the connection cap (the service's program under a descriptor limit of
// 256) another account holds every connection it can with requests it
// never finishes: upgrades that say a body follows (chunked, or one byte)
// and sign-in refreshes whose ten bytes stop at the first, each opened
// again as soon as the service ends it, and topped up when refused. An
// upgrade with a body is refused at once, the account's unfinished
// requests share a small room of connections, and the owner's newcomers
// are let in and answered, every one.
TEST(FloodTest, AnotherAccountsUnfinishedRequestsNeverKeepTheOwnerOut) {
  if (!OtherAccount::possible()) GTEST_SKIP() << "only root can connect as another account";
  CappedService service;
  ASSERT_FALSE(service.ready.empty());
  auto& program = service.program;
  const auto port = service.port();
  const std::string script = std::string(kStrangerTools) + R"py(
import selectors
upgrade = ("GET /v1/dictations/connect HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\n"
           "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n%s\r\n\r\n")
unfinished = [(upgrade % "Transfer-Encoding: chunked").encode(), (upgrade % "Content-Length: 1").encode(),
              head("/auth/token", 10) + b"{"]
watch = selectors.DefaultSelector()
held = 0
sent = 0
answers = (set(), set())
def reopen():
    global held, sent
    try:
        connection = connect()
        connection.sendall(unfinished[sent % len(unfinished)])
    except (OSError, ssl.SSLError):
        return
    watch.register(connection, selectors.EVENT_READ, sent % len(unfinished))
    sent += 1
    held += 1
for _ in range(200):
    reopen()
watch.register(sys.stdin, selectors.EVENT_READ)
say("flooding")
while True:
    for key, _ in watch.select(timeout=0.05):
        if key.fileobj is sys.stdin:
            for seen in answers:
                say(" | ".join(sorted(seen)))
            sys.exit(0)
        watch.unregister(key.fileobj)
        if key.data < 2:
            answers[key.data].add(answer(key.fileobj))
        key.fileobj.close()
        held -= 1
    while held < 200 and sent < 100000:
        before = held
        reopen()
        if held == before:
            break
)py";
  OtherAccount flood(script, {std::to_string(port)});
  ASSERT_EQ(flood.line(), "flooding");
  const std::string read = "GET /v1/account-deletion HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string refused = R"(HTTP/1.1 401 Unauthorized {"_tag":"Unauthenticated","reason":"missingCredentials"})";
  for (int i = 0; i < 10; ++i) {
    RawConnection newcomer(port);
    ASSERT_TRUE(newcomer.secured()) << i;
    ASSERT_TRUE(newcomer.send(read)) << i;
    EXPECT_EQ(newcomer.answer(), refused) << i;
  }
  // Both kinds of upgrade were refused from their heads (or closed to
  // make room for the account's next), never answered otherwise.
  flood.say("done");
  const std::string too_large = R"(413 {"_tag":"RequestTooLarge","limit":"body","maxBytes":0})";
  for (const char* kind : {"chunked", "one byte"}) {
    const auto seen = flood.line();
    EXPECT_TRUE(seen == too_large || seen == too_large + " | closed") << kind << ": " << seen;
  }
  EXPECT_EQ(flood.finish(), 0);
  program.signal(SIGTERM);
  EXPECT_FALSE(program.until("notice: stopped").empty());
  EXPECT_EQ(program.exit_status(), 0);
}

}  // namespace
}  // namespace velunor::service::testing

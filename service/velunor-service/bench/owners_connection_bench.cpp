// The owner's new connection to the service at its connection cap: the
// connect, the TLS handshake, one read (refused for want of a token) and
// its answer, timed from the owner's side. The service runs in this process
// with a descriptor limit of 256 at start (a cap of 128 connections, of
// which a stranger's account keeps 8 waiting), or the third argument's
// ("fds": 8,192 is the service's largest cap, 4,096, 256 of them a
// stranger's account's); the first run is idle, the others while another
// account (nobody's, which only root can be) attacks it:
// - "unfinished": it holds every connection it can with requests it never
//   finishes: WebSocket upgrades that say a body follows and sign-in
//   refreshes whose body stops at its first byte, topped up every two
//   seconds as an attacker retrying would;
// - "closing": four processes send sign-in requests (a code asked for)
//   as fast as they can, each connection reset as soon as its answer
//   comes (so that the service has read the request), while the account
//   holds 4,000 loopback connections of its own open, which lengthen the
//   kernel's TCP tables.
// - "handshakes": processes (the second argument, "procs") make TLS 1.3
//   handshakes as fast as they can, each connection closed once it is
//   through, offering X25519 alone (attack 3) or P-256 alone (attack 4);
//   "attacks_per_s" is how many handshakes they made a second, and
//   "service_cores" the CPU the service (this process) spent a second of
//   the run. VELUNOR_BENCH_ATTACK_CPUS (e.g. 5-10) puts the attacking
//   processes on those cores, away from the service's.
// "handshake_ms" is the owner's connect and handshake, "answer_ms" its
// first request's answer on that connection, each with its "x_idle".
// "dictation_ms" is the start of a live session of the owner's enrolled
// device, as its live client makes it, after each of those connections:
// the signed upgrade, the hello and the server's hello, the session's
// start and its acceptance (the session is then cancelled, untimed);
// "dictation_x_idle" its times idle, and "dictation_refused" how many
// were not accepted. The owner's account is signed in and its device
// enrolled before each run.
// "closed" counts the owner's connections that were never answered;
// "x_idle" is how many times the idle run's time the attacked run's is;
// "attacks_per_s" is how many requests the attacker sent a second.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/raw_connection.hpp"
#include "signed_in_token.hpp"
#include "support/service_client.hpp"
#include "support/shown_codes.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/client/control/control_client.hpp"
#include "velunor/client/http/default_http_transport.hpp"
#include "velunor/client/identity/sealed_device_key_store.hpp"
#include "velunor/client/live/default_websocket_connector.hpp"
#include "velunor/client/live/dictation_client.hpp"
#include "velunor/client/testing/in_memory_ports.hpp"
#include "velunor/client/testing/loopback_dictation_client.hpp"
#include "velunor/client/testing/numbered_identifiers.hpp"
#include "velunor/client/tls/client_config.hpp"
#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/service/recognition/recogniser.hpp"
#include "velunor/service/service.hpp"

namespace {

constexpr const char* kUnfinished = R"py(
import selectors, socket, ssl, sys, time
port = int(sys.argv[1])
context = ssl._create_unverified_context()
upgrade = ("GET /v1/dictations/connect HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\n"
           "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "%s\r\n\r\n")
unfinished = [(upgrade % "Transfer-Encoding: chunked").encode(), (upgrade % "Content-Length: 1").encode(),
              b"POST /auth/token HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
              b"Content-Length: 10\r\n\r\n{"]
watch = selectors.DefaultSelector()
held = 0
sent = 0
def top_up():
    global held, sent
    while held < 200:
        try:
            plain = socket.create_connection(("127.0.0.1", port))
            plain.settimeout(30)
            connection = context.wrap_socket(plain)
            connection.sendall(unfinished[sent % len(unfinished)])
        except (OSError, ssl.SSLError):
            return
        watch.register(connection, selectors.EVENT_READ)
        sent += 1
        held += 1
top_up()
watch.register(sys.stdin, selectors.EVENT_READ)
print("flooding", flush=True)
last = time.monotonic()
while True:
    for key, _ in watch.select(timeout=0.05):
        if key.fileobj is sys.stdin:
            sys.exit(0)
        watch.unregister(key.fileobj)
        key.fileobj.close()
        held -= 1
    if time.monotonic() - last >= 2:
        last = time.monotonic()
        top_up()
)py";

// The end of an attack: `processes` children run its attack(), each
// writing on counts[1], as it is ended, how many it sent in how long;
// their sum a second is the attack's last line.
constexpr const char* kAttackers = R"py(
counts = os.pipe()
children = []
for _ in range(processes):
    child = os.fork()
    if child == 0:
        attack()
    children.append(child)
print("flooding", flush=True)
sys.stdin.read()
for child in children:
    os.kill(child, signal.SIGTERM)
for child in children:
    os.waitpid(child, 0)
os.close(counts[1])
told = b""
while True:
    chunk = os.read(counts[0], 4096)
    if not chunk:
        break
    told += chunk
rate = 0.0
for line in told.splitlines():
    sent, seconds = line.split()
    rate += int(sent) / max(float(seconds), 1e-3)
print("%.0f" % rate, flush=True)
)py";

constexpr const char* kHandshakes = R"py(
import os, signal, socket, sys, tempfile, time
port = int(sys.argv[1])
group, processes = sys.argv[2], int(sys.argv[3])
# The groups the client offers, as the system's configuration would name
# them, read as the TLS library starts.
settings = tempfile.NamedTemporaryFile("w", suffix=".cnf", delete=False)
settings.write("openssl_conf = a\n[a]\nssl_conf = b\n[b]\nsystem_default = c\n[c]\nGroups = %s\n" % group)
settings.close()
os.environ["OPENSSL_CONF"] = settings.name
import ssl
cpus = os.environ.get("VELUNOR_BENCH_ATTACK_CPUS")
if cpus:
    chosen = set()
    for part in cpus.split(","):
        low, _, high = part.partition("-")
        chosen.update(range(int(low), int(high or low) + 1))
    os.sched_setaffinity(0, chosen)
context = ssl._create_unverified_context()
context.minimum_version = ssl.TLSVersion.TLSv1_3
def attack():
    made = 0
    began = time.monotonic()
    signal.signal(signal.SIGTERM, lambda *_: (os.write(counts[1], b"%d %f\n" % (made, time.monotonic() - began)),
                                               os._exit(0)))
    while True:
        try:
            plain = socket.create_connection(("127.0.0.1", port))
            context.wrap_socket(plain).close()
            made += 1
        except (OSError, ssl.SSLError):
            pass
)py";

constexpr const char* kClosing = R"py(
import os, resource, select, signal, socket, ssl, struct, sys, time
port = int(sys.argv[1])
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
# Its own connections, held open: each is two sockets in the tables.
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(4096)
held = []
for _ in range(4000):
    held.append(socket.create_connection(listener.getsockname()))
    held.append(listener.accept()[0])
context = ssl._create_unverified_context()
body = b'{"email":"me@example.org"}'
ask = (b"POST /auth/email-code HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
       b"Content-Length: %d\r\n\r\n" % len(body)) + body
reset = struct.pack("ii", 1, 0)
processes = 4
def attack():
    sent = 0
    began = time.monotonic()
    signal.signal(signal.SIGTERM, lambda *_: (os.write(counts[1], b"%d %f\n" % (sent, time.monotonic() - began)),
                                               os._exit(0)))
    while True:
        try:
            plain = socket.create_connection(("127.0.0.1", port))
            plain.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, reset)
            connection = context.wrap_socket(plain)
            connection.sendall(ask)
            # Once its answer is coming: the service has read the request.
            ready = select.poll()
            ready.register(connection, select.POLLIN)
            ready.poll(1000)
            connection.close()
            sent += 1
        except (OSError, ssl.SSLError):
            pass
)py";

// The other account's attack, running until it is ended.
class Flood {
 public:
  Flood(const std::string& attack, std::uint16_t port, std::vector<std::string> extra = {}) {
    int out[2];
    int in[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    std::string port_text = std::to_string(port);
    std::string script = attack;
    char python[] = "python3";
    char dash_c[] = "-c";
    std::vector<char*> argv{python, dash_c, script.data(), port_text.data()};
    for (auto& word : extra) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string path_variable = "PATH=/usr/bin:/bin";
    std::vector<char*> environment{path_variable.data()};
    std::string cpus_variable;
    if (const char* cpus = std::getenv("VELUNOR_BENCH_ATTACK_CPUS")) {
      cpus_variable = std::string("VELUNOR_BENCH_ATTACK_CPUS=") + cpus;
      environment.push_back(cpus_variable.data());
    }
    environment.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(in[0], 0);
      constexpr uid_t kNobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(126);
      ::execve("/usr/bin/python3", argv.data(), environment.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    input_ = in[1];
    output_ = ::fdopen(out[0], "r");
    char line[64] = {};
    if (pid_ < 0 || std::fgets(line, sizeof line, output_) == nullptr || std::string(line) != "flooding\n") {
      throw std::runtime_error("the other account's flood did not start");
    }
  }
  ~Flood() { end(); }

  // Ends it; the last line it wrote (for "closing", its requests a second).
  std::string end() {
    if (output_ == nullptr) return {};
    ::close(input_);
    std::string last;
    char line[64] = {};
    while (std::fgets(line, sizeof line, output_) != nullptr) last = line;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    std::fclose(output_);
    output_ = nullptr;
    if (!last.empty() && last.back() == '\n') last.pop_back();
    return last;
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  FILE* output_ = nullptr;
};

// A recogniser that hears nothing and costs nothing: the sessions timed
// here end before any audio.
class Deaf final : public velunor::service::recognition::Recogniser {
 public:
  void begin() override {}
  void accept(std::span<const std::int16_t>) override {}
  std::string partial() override { return {}; }
  std::string finish() override { return {}; }
};

// The service in this process, its caps those of `descriptors`.
struct CappedService {
  explicit CappedService(rlim_t descriptors) {
    rlimit before{};
    ::getrlimit(RLIMIT_NOFILE, &before);
    rlimit capped = before;
    capped.rlim_cur = std::min<rlim_t>(descriptors, before.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &capped);
    velunor::service::ServiceOptions options;
    options.listen = {"127.0.0.1", 0};
    options.data_folder = folder / "data";
    options.codes = codes;
    options.live.recognisers =
        []() -> std::expected<std::unique_ptr<velunor::service::recognition::Recogniser>, std::string> {
      return std::make_unique<Deaf>();
    };
    auto started = velunor::service::Service::start(std::move(options));
    ::setrlimit(RLIMIT_NOFILE, &before);
    if (!started) throw std::runtime_error(started.error());
    service = std::move(*started);
  }
  ~CappedService() {
    service.reset();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("velunor-owners-connection-" + std::to_string(::getpid()));
  std::shared_ptr<velunor::service::testing::ShownCodes> codes =
      std::make_shared<velunor::service::testing::ShownCodes>();
  std::unique_ptr<velunor::service::Service> service;
};

namespace client = velunor::client;
using velunor::service::testing::run;

// The owner signed in, its device enrolled, and the live client of that
// device.
class OwnersDictation {
 public:
  explicit OwnersDictation(CappedService& capped) {
    const std::string origin = "https://127.0.0.1:" + std::to_string(capped.service->port());
    const auto trust = client::tls::client_config_trusting_only(capped.service->authority_pem()).value();
    const auto transport =
        std::make_shared<client::http::DefaultHttpTransport>(client::http::DefaultHttpTransport::create(trust).value());
    const auto token =
        velunor::service::bench::signed_in_token(*runtime_, *transport, origin, *capped.codes, "owner@example.org");
    auto calls = std::make_shared<std::vector<std::string>>();
    auto keys = std::make_shared<client::identity::SealedDeviceKeyStore>(
        std::make_shared<client::testing::InMemorySecureStore>(calls),
        std::make_shared<client::testing::InMemoryKeySigner>(calls), runtime_->handle());
    const auto configuration = client::testing::loopback_configuration(origin);
    const auto identity = std::make_shared<velunor::service::testing::TokenIdentity>(token);
    auto control = client::control::ControlClient::make(configuration, identity, keys, transport,
                                                        std::make_shared<client::ports::SystemProofFreshness>(), clock_)
                       .value();
    if (!run(*runtime_,
             control.enroll_device(velunor::protocol::runtime::NativeText::from_text("Desk"), std::nullopt))) {
      throw std::runtime_error("the owner's device was not enrolled");
    }
    auto connector = client::live::DefaultWebSocketConnector::create(runtime_->handle(), trust, clock_).value();
    dictation_.emplace(
        client::live::DictationClient::make(
            configuration, identity, keys,
            std::make_shared<client::live::DefaultWebSocketConnector>(std::move(connector)),
            client::live::DictationSeams{runtime_->handle(), std::make_shared<client::ports::SystemProofFreshness>(),
                                         clock_, std::make_shared<client::testing::NumberedIdentifiers>()})
            .value());
  }
  ~OwnersDictation() { runtime_->shutdown_and_join(); }
  OwnersDictation(const OwnersDictation&) = delete;
  OwnersDictation& operator=(const OwnersDictation&) = delete;

  // A session opened and started, its acceptance come: how long that
  // took, or none when it was refused. The session is then cancelled.
  std::optional<double> start() {
    const auto offered =
        *velunor::protocol::generated::AgentCapabilities::make(true, true, true, true, true, false, false);
    const auto began = std::chrono::steady_clock::now();
    auto session = run(*runtime_, dictation_->open(offered));
    if (!session) return std::nullopt;
    auto events = session->take_events();
    bool accepted = false;
    if (run(*runtime_, session->start(started_))) {
      while (!accepted) {
        auto item = run(*runtime_, events->next());
        if (!item || !*item) break;
        const auto json = (*item)->canonical_json();
        accepted = json.get("payload")->get("type")->text().value_or("") == "sessionAccepted";
      }
    }
    const auto ended = std::chrono::steady_clock::now();
    boost::asio::co_spawn(runtime_->handle().executor(), session->cancel(), boost::asio::use_future).get();
    if (!accepted) return std::nullopt;
    return std::chrono::duration<double, std::milli>(ended - began).count();
  }

 private:
  std::shared_ptr<velunor::async::CoreRuntime> runtime_ =
      *velunor::async::CoreRuntime::with_workers(2, "velunor-owner");
  std::shared_ptr<velunor::async::TestClock> clock_ = std::make_shared<velunor::async::TestClock>();
  std::optional<client::live::DictationClient> dictation_;
  // A dictation into an empty text field of a mail program.
  velunor::protocol::generated::SessionStarted started_ =
      velunor::protocol::runtime::schema::decode_canonical<velunor::protocol::generated::SessionStarted>(
          R"({"type":"sessionStarted","requestedOperation":"insert","target":{"id":"7d444840-9dc0-81d4-b3fe-0a0c2d4e6f80",)"
          R"("application":{"bundleId":"com.example.mail"},"role":"textField","editable":true,)"
          R"("secureState":"notSecure","capabilities":{"readSelection":true,"readSurroundingText":true,)"
          R"("insertText":true,"replaceSelection":true,"replaceRange":true,"syntheticKeys":true}},)"
          R"("context":{"before":"","selected":"","after":""},"preferenceRevision":1})")
          .value();
};

double idle_ms = 0;
double idle_handshake_ms = 0;
double idle_answer_ms = 0;
double idle_dictation_ms = 0;

// The attack of each run after the idle one.
const std::string kAttacks[] = {"", kUnfinished, std::string(kClosing) + kAttackers,
                                std::string(kHandshakes) + kAttackers, std::string(kHandshakes) + kAttackers};

double cpu_seconds() {
  rusage used{};
  ::getrusage(RUSAGE_SELF, &used);
  return static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
         static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
}

void BM_OwnersNewConnection(benchmark::State& state) {
  const bool flooded = state.range(0) != 0;
  if (flooded && ::geteuid() != 0) {
    state.SkipWithError("only root can flood as another account");
    return;
  }
  CappedService capped(static_cast<rlim_t>(state.range(2)));
  OwnersDictation dictation(capped);
  const auto port = capped.service->port();
  std::optional<Flood> flood;
  const bool handshakes = state.range(0) >= 3;
  if (flooded) {
    std::vector<std::string> extra;
    if (handshakes) extra = {state.range(0) == 3 ? "X25519" : "P-256", std::to_string(state.range(1))};
    flood.emplace(kAttacks[state.range(0)], port, std::move(extra));
    // The attack at its full rate (its processes started, the service's
    // threads busy) before the owner's first connection.
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  const std::string read = "GET /v1/account-deletion HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::int64_t closed = 0;
  double total_ms = 0;
  double handshake_ms = 0;
  double answer_ms = 0;
  double dictation_ms = 0;
  std::int64_t dictations = 0;
  std::int64_t refused = 0;
  const double cpu_before = cpu_seconds();
  const auto run_began = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    velunor::service::testing::RawConnection owner(port);
    const bool secured = owner.secured();
    const auto secured_at = std::chrono::steady_clock::now();
    const bool answered = secured && owner.send(read) && owner.answer().starts_with("HTTP/1.1 401 ");
    const auto answered_at = std::chrono::steady_clock::now();
    total_ms += std::chrono::duration<double, std::milli>(answered_at - began).count();
    handshake_ms += std::chrono::duration<double, std::milli>(secured_at - began).count();
    answer_ms += std::chrono::duration<double, std::milli>(answered_at - secured_at).count();
    if (!answered) ++closed;
    if (const auto started = dictation.start()) {
      dictation_ms += *started;
      ++dictations;
    } else {
      ++refused;
    }
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - run_began).count();
  const auto runs = static_cast<double>(state.iterations());
  const double mean_ms = total_ms / runs;
  state.counters["closed"] = static_cast<double>(closed);
  state.counters["handshake_ms"] = handshake_ms / runs;
  state.counters["answer_ms"] = answer_ms / runs;
  const double mean_dictation_ms = dictations > 0 ? dictation_ms / static_cast<double>(dictations) : 0;
  state.counters["dictation_ms"] = mean_dictation_ms;
  state.counters["dictation_refused"] = static_cast<double>(refused);
  if (!flooded) {
    idle_ms = mean_ms;
    idle_handshake_ms = handshake_ms / runs;
    idle_answer_ms = answer_ms / runs;
    idle_dictation_ms = mean_dictation_ms;
  }
  if (flooded && idle_ms > 0) {
    state.counters["x_idle"] = mean_ms / idle_ms;
    state.counters["handshake_x_idle"] = handshake_ms / runs / idle_handshake_ms;
    state.counters["answer_x_idle"] = answer_ms / runs / idle_answer_ms;
    if (idle_dictation_ms > 0) state.counters["dictation_x_idle"] = mean_dictation_ms / idle_dictation_ms;
  }
  if (handshakes) state.counters["service_cores"] = (cpu_seconds() - cpu_before) / wall;
  if (flood) {
    const auto rate = flood->end();
    if (state.range(0) >= 2 && !rate.empty()) state.counters["attacks_per_s"] = std::stod(rate);
  }
}

}  // namespace

BENCHMARK(BM_OwnersNewConnection)
    ->ArgNames({"attack", "procs", "fds"})
    ->Args({0, 0, 256})
    ->Args({1, 0, 256})
    ->Args({2, 0, 256})
    ->Args({3, 2, 256})
    ->Args({3, 4, 256})
    ->Args({3, 8, 256})
    ->Args({3, 16, 256})
    ->Args({3, 16, 8192})
    ->Args({4, 2, 256})
    ->Args({4, 4, 256})
    ->Args({4, 8, 256})
    ->Args({4, 16, 256})
    ->Args({4, 16, 8192})
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#include "velunor/service/http/https_server.hpp"

#include "velunor/service/http/websocket.hpp"
#include "websocket_connection.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <openssl/ssl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fmt/format.h>
#include <functional>
#include <future>
#include <list>
#include <vector>
#include <thread>

#include "velunor/service/http/peer_user.hpp"
#include "velunor/service/log/refusal_tally.hpp"
#include "velunor/service/recognition/recogniser.hpp"

namespace velunor::service::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Stream = TlsStream;

constexpr std::uint32_t kHeaderLimit = 16 * 1024;
constexpr auto kHandshakeTime = std::chrono::seconds(10);
constexpr auto kIdleTime = std::chrono::seconds(30);
constexpr auto kRequestTime = std::chrono::seconds(60);
// At most this much of a refused body is read and dropped before closing.
constexpr std::uint64_t kDrainLimit = 1024 * 1024;
// What the bodies of requests without credentials that hold may take
// together while they are read: more waits for room as ServerOverloaded.
constexpr std::size_t kStrangerBytes = 1024 * 1024;
// A connection's read buffer is given back past this size once its request
// is answered, and the allocator's free memory to the system after a body
// this large, so that a burst of large bodies leaves no lasting footprint.
constexpr std::size_t kKeptBuffer = 64 * 1024;
constexpr std::size_t kTrimmedBody = 256 * 1024;
// Once a crowd of connections this large has mostly gone (to a quarter),
// the allocator's free memory their TLS states and buffers took is given
// back to the system too: a flood leaves no lasting footprint either.
constexpr std::size_t kCrowd = 64;
// Once a stop is asked, connections still open this long after are closed
// however slowly their clients send.
constexpr auto kStopGrace = std::chrono::seconds(2);
// Failed accepts (no descriptor left, no memory) are tried again after a
// pause that doubles up to the longest, never at once.
constexpr auto kFirstAcceptPause = std::chrono::milliseconds(10);
constexpr auto kLongestAcceptPause = std::chrono::seconds(1);
// How many requests are handled at once.
constexpr int kHandlerThreads = 4;
// Strangers' TLS handshakes run on threads of their own, one per core the
// process may run on but the network thread's (at least one): a
// stranger's flood of handshakes fills those, never the thread that
// serves the owner's connections.
int handshake_threads() noexcept { return std::max(1, recognition::usable_cores() - 1); }
// Their scheduling: the kernel's idle class (SCHED_IDLE), which any other
// thread that wakes takes the core from at once. At nice 19 alone a thread
// of the service's that woke (the network thread, a handler, the owner's
// client) waited for a handshake thread to use up its time slice first,
// which tripled the owner's first answer under a stranger's flood. Nice 19
// stays where the class cannot be had.
constexpr int kHandshakeNice = 19;
void run_only_on_spare_cpu() noexcept {
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kHandshakeNice);
  const sched_param none{};
  ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &none);
}
// Where a connection's TLS state points back to it (its application data
// is the TLS stream's own).
int connection_index() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}
// Connections only the owner's account may open, at most half the cap.
constexpr std::size_t kOwnersOnly = 4;

// Whether every Content-Length of a request's head, as it came, is a count
// of digits and nothing else (after the colon's one customary space). The
// parser trims the value and takes a list of equal counts: forms no client
// sends, which one reader of a relayed request may count otherwise than
// another.
bool lengths_are_plain(std::string_view head) {
  constexpr std::string_view kName = "content-length:";
  for (std::size_t start = head.find("\r\n"); start != std::string_view::npos;) {
    start += 2;
    const auto end = head.find("\r\n", start);
    const auto line = head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end;
    if (line.size() < kName.size() || !std::ranges::equal(line.substr(0, kName.size()), kName, [](char a, char b) {
          return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
        })) {
      continue;
    }
    auto value = line.substr(kName.size());
    if (value.starts_with(' ') || value.starts_with('\t')) value.remove_prefix(1);
    if (value.empty() || !std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; })) return false;
  }
  return true;
}

// One accepted connection as the server tracks it for stopping.
struct Connection {
  // Its socket all along; its TLS stream once the client's hello has come.
  tcp::socket* socket = nullptr;
  Stream* stream = nullptr;
  // Its TLS handshake is under way on a handshake thread: the network
  // thread touches neither its socket nor its stream meanwhile.
  bool handshaking = false;
  // Between reading a request's head and writing its answer.
  bool busy = false;
  // For an upgraded connection: the polite close a stop asks for.
  std::function<void()> stop;
  asio::ip::address peer;
  // A request on it carried credentials that held: a known client's
  // connection, never closed to make room for a stranger's.
  bool established = false;
  // Closed to make room; it ends on its own.
  bool evicted = false;
  // A stranger's request whose body is still to come.
  bool awaiting_body = false;
  // A request's head came on it.
  bool asked = false;
  // Its client ended the connection without TLS's close (it closed or
  // reset its socket): nobody reads a close written to it.
  bool gone = false;
  // The local account at its other end, looked up once as it was accepted;
  // none when no account of this computer is known to own it.
  std::optional<std::uint32_t> user;
};

// A share of the strangers' room, given back when the request ends.
class HeldBytes {
 public:
  HeldBytes(std::size_t& total, std::size_t bytes) : total_(total), bytes_(bytes) { total_ += bytes_; }
  ~HeldBytes() { total_ -= bytes_; }
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;

 private:
  std::size_t& total_;
  std::size_t bytes_;
};

}  // namespace

struct HttpsServer::Impl {
  Impl(RequestHandler& request_handler, log::Log service_log, DuringHandshake during)
      : handler(request_handler),
        log(std::move(service_log)),
        during_handshake(std::move(during)),
        tls(asio::ssl::context::tls_server),
        acceptor(io),
        accept_pause(io),
        grace(io) {}

  RequestHandler& handler;
  log::Log log;
  DuringHandshake during_handshake;
  asio::io_context io;
  // Strangers' TLS handshakes, each on a strand of its own, whichever of
  // these threads is free.
  asio::io_context handshaking;
  asio::executor_work_guard<asio::io_context::executor_type> handshaking_work = asio::make_work_guard(handshaking);
  std::vector<std::thread> handshake_threads;
  // The handler's threads: they wait on the database (a lock another
  // process holds, an fsync) and check proofs, several requests at once,
  // while this thread goes on with every connection.
  asio::io_context handling;
  asio::executor_work_guard<asio::io_context::executor_type> handling_work = asio::make_work_guard(handling);
  std::vector<std::thread> handler_threads;
  asio::ssl::context tls;
  tcp::acceptor acceptor;
  std::thread thread;
  std::uint16_t port = 0;
  asio::steady_timer accept_pause;
  asio::steady_timer grace;
  HttpsServer::Limits limits;
  // Touched on the server's thread only.
  std::list<Connection> connections;
  std::size_t stranger_bytes = 0;
  // The most connections open at once since memory was last given back.
  std::size_t crowd = 0;
  bool stopping = false;
  // The account the service runs as: its own programs are never strangers.
  const std::uint32_t owner = ::geteuid();
  // Other accounts' refused connections and requests, told now and then.
  log::RefusalTally refused_connections;
  log::RefusalTally refused_requests;

  void tell(log::RefusalTally& tally, std::string_view what, std::optional<std::uint32_t> user) {
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    const auto who = user ? fmt::format("uid {}", *user) : std::string("no local account");
    for (const auto& [of, count] : tally.count(who, now)) {
      log.warning(fmt::format("{} of {} refused: {} since the last count", what, of, count));
    }
  }

  bool is_strangers(const Connection& connection) const { return !connection.established && connection.user != owner; }

  // How many of one stranger account's connections may wait at once for
  // a head or a body (every one not being answered): a small room, so that
  // no account holds the cap with requests it never finishes.
  std::size_t strangers_room() const { return std::max<std::size_t>(4, limits.connections / 16); }
  static bool is_waiting(const Connection& connection) { return !connection.busy || connection.awaiting_body; }

  // Ends a connection from the network thread: its socket is closed, or,
  // while a handshake thread drives its handshake, shut down so that the
  // handshake ends there at once and the socket is closed as it returns.
  static void cut(Connection& connection) {
    if (connection.handshaking) {
      ::shutdown(connection.socket->native_handle(), SHUT_RDWR);
      return;
    }
    boost::system::error_code ignored;
    connection.socket->close(ignored);
  }

  // `work` run on the handler's thread; the coroutine goes on on the I/O
  // thread with its result.
  template <class Work>
  asio::awaitable<std::invoke_result_t<Work&>> handled(Work work) {
    // The I/O thread's loop stays up while its coroutine is away.
    auto away = asio::make_work_guard(io);
    co_await asio::post(asio::bind_executor(handling.get_executor(), asio::use_awaitable));
    auto result = work();
    co_await asio::post(asio::bind_executor(io.get_executor(), asio::use_awaitable));
    co_return result;
  }

  asio::awaitable<void> accept_loop() {
    auto pause = kFirstAcceptPause;
    while (!stopping) {
      auto [error, socket] = co_await acceptor.async_accept(use_tuple);
      if (error) {
        if (stopping || error == asio::error::operation_aborted) co_return;
        accept_pause.expires_after(pause);
        co_await accept_pause.async_wait(use_tuple);
        pause = std::min<std::chrono::milliseconds>(pause * 2, kLongestAcceptPause);
        continue;
      }
      pause = kFirstAcceptPause;
      boost::system::error_code unknown;
      // Answers are small and whole when written: none waits for the
      // acknowledgement of the one before.
      socket.set_option(tcp::no_delay(true), unknown);
      const auto far = socket.remote_endpoint(unknown);
      if (unknown) {
        socket.close(unknown);
        continue;
      }
      ConnectionEnds ends;
      ends.peer_address = far.address().to_string();
      ends.peer_port = far.port();
      if (const auto near = socket.local_endpoint(unknown); !unknown) {
        ends.local_address = near.address().to_string();
        ends.local_port = near.port();
      }
      // Whose it is decides its room before anything is read from it, and
      // holds for every request it carries: the kernel is asked once.
      const auto user = local_user_of(ends);
      if (!make_room(far.address(), user)) {
        socket.close(unknown);
        continue;
      }
      asio::co_spawn(io, serve(std::move(socket), far.address(), user), asio::detached);
    }
  }

  // Whether a new connection from `peer`, of local account `newcomer`,
  // may be served: within the caps, or once a stranger's connection in its
  // way is closed. A stranger's is one of another account (or of none
  // here) whose credentials never held. The last few connections of the
  // cap are the owner's alone; a stranger's account waits for heads and
  // bodies on a small room of connections. For a stranger's newcomer the
  // oldest stranger's connection that has sent no request yet goes (of its
  // own account when that account's room is full, an idle one of its own
  // too), so idle strangers make room for each other; for one of the
  // owner's, any stranger's goes, the idle first, then one being answered
  // or waiting for its body. The owner's own connections are never closed
  // to make room.
  bool make_room(const asio::ip::address& peer, const std::optional<std::uint32_t>& newcomer) {
    const bool owners_own = newcomer == owner;
    std::size_t open = 0;
    std::size_t of_peer = 0;
    std::size_t waiting = 0;
    for (const auto& connection : connections) {
      if (connection.evicted) continue;
      ++open;
      if (connection.peer == peer) ++of_peer;
      if (!owners_own && is_strangers(connection) && connection.user == newcomer && is_waiting(connection)) {
        ++waiting;
      }
    }
    const std::size_t cap =
        owners_own ? limits.connections : limits.connections - std::min(kOwnersOnly, limits.connections / 2);
    const bool peer_full = of_peer >= limits.per_peer;
    const bool room_full = !owners_own && waiting >= strangers_room();
    if (open < cap && !peer_full && !room_full) return true;
    enum class Closable { unasked, idle, any };
    const auto closable = [&](const Connection& connection, Closable which) {
      if (connection.evicted || !is_strangers(connection)) return false;
      if (peer_full && connection.peer != peer) return false;
      if (room_full && connection.user != newcomer) return false;
      switch (which) {
        case Closable::unasked:
          return !connection.asked;
        case Closable::idle:
          return !connection.busy;
        case Closable::any:
          return true;
      }
      return false;
    };
    std::vector<Closable> passes{Closable::unasked};
    if (owners_own) {
      passes = {Closable::unasked, Closable::idle, Closable::any};
    } else if (room_full) {
      passes.push_back(Closable::idle);
    }
    for (const auto which : passes) {
      for (auto& connection : connections) {
        if (!closable(connection, which)) continue;
        connection.evicted = true;
        cut(connection);
        tell(refused_connections, "connections", connection.user);
        return true;
      }
    }
    tell(refused_connections, "connections", newcomer);
    return false;
  }

  asio::awaitable<void> write(Stream& stream, const HttpAnswer& answer, bool keep_alive) {
    bhttp::response<bhttp::string_body> response{static_cast<bhttp::status>(answer.status), 11};
    if (!answer.body.empty()) response.set(bhttp::field::content_type, "application/json");
    response.set(bhttp::field::cache_control, "no-store");
    response.body() = answer.body;
    response.keep_alive(keep_alive);
    response.prepare_payload();
    beast::get_lowest_layer(stream).expires_after(kRequestTime);
    co_await bhttp::async_write(stream, response, use_tuple);
  }

  // A refusal written before the body was read leaves the body in flight.
  // Closing on unread bytes resets the connection, and the reset can reach
  // the client before it has read the refusal; reading on and dropping a
  // bounded amount lets it finish sending and read the answer.
  asio::awaitable<void> drain(Stream& stream, Connection& connection, std::uint64_t most) {
    connection.busy = false;
    beast::get_lowest_layer(stream).expires_after(kHandshakeTime);
    std::array<char, 16 * 1024> sink{};
    std::uint64_t dropped = 0;
    while (dropped < most && !stopping) {
      auto [error, bytes] = co_await stream.async_read_some(asio::buffer(sink), use_tuple);
      if (error) co_return;
      dropped += bytes;
    }
  }

  void log_line(Connection& connection, std::string_view method, std::string_view name, unsigned status,
                std::chrono::steady_clock::time_point began) {
    // A request refused by a rate limit is one of a flood: the limit counts
    // them on lines of its own, and a line each would let a stranger fill
    // the log. Other refused requests are counted here, whoever sent them:
    // a looping client of the owner's fills the log as fast as a stranger.
    if (status == 429) return;
    if (status >= 400) {
      tell(refused_requests, "requests", connection.user);
      return;
    }
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count();
    log.info(fmt::format("{} {} {} {:.1f} ms", method, name, status, static_cast<double>(micros) / 1000.0));
  }

  // Waits, reading nothing, until the client's first TLS record (its
  // hello) has all come, or the connection ends: only then is the
  // connection given its TLS state, whose buffers (about 90 KiB) a
  // stranger's unfinished hellos would otherwise hold by the thousand. The
  // kernel wakes the wait no sooner than that many bytes are there
  // (SO_RCVLOWAT), or at the connection's end; what the bytes are is TLS's
  // to judge.
  asio::awaitable<bool> hello_arrived(tcp::socket& socket) {
    asio::steady_timer limit(io);
    limit.expires_after(kHandshakeTime);
    limit.async_wait([&socket](boost::system::error_code error) {
      boost::system::error_code ignored;
      if (!error) socket.cancel(ignored);
    });
    const int fd = socket.native_handle();
    constexpr int kHeader = 5;
    // The largest record TLS allows, with its expansion.
    constexpr int kLargestRecord = kHeader + 16384 + 2048;
    int wanted = kHeader;
    bool arrived = true;
    for (;;) {
      ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &wanted, sizeof wanted);
      if (auto [error] = co_await socket.async_wait(tcp::socket::wait_read, use_tuple); error) {
        arrived = false;
        break;
      }
      std::array<unsigned char, kHeader> header{};
      const auto got = ::recv(fd, header.data(), header.size(), MSG_PEEK | MSG_DONTWAIT);
      if (got < 0 && errno == EAGAIN) continue;
      // Fewer bytes than waited for: the client closed its side. A first
      // record that is no handshake TLS refuses at once.
      constexpr unsigned char kHandshakeRecord = 22;
      if (got < static_cast<ssize_t>(wanted) || wanted > kHeader || header[0] != kHandshakeRecord) break;
      const int whole = std::min(kHeader + ((header[3] << 8) | header[4]), kLargestRecord);
      int held = 0;
      if (::ioctl(fd, FIONREAD, &held) != 0 || held >= whole) break;
      wanted = whole;
    }
    constexpr int kAny = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &kAny, sizeof kAny);
    limit.cancel();
    co_return arrived;
  }

  asio::awaitable<void> serve(tcp::socket socket, asio::ip::address peer, std::optional<std::uint32_t> user) {
    Connection tracking;
    tracking.socket = &socket;
    tracking.peer = peer;
    tracking.user = user;
    auto tracked = connections.insert(connections.end(), std::move(tracking));
    crowd = std::max(crowd, connections.size());
    std::unique_ptr<Stream> secured;
    if (co_await hello_arrived(socket) && !stopping && !tracked->evicted) {
      secured = std::make_unique<Stream>(beast::tcp_stream(std::move(socket)), tls);
      Stream& stream = *secured;
      tracked->socket = &beast::get_lowest_layer(stream).socket();
      tracked->stream = &stream;
      SSL_set_ex_data(stream.native_handle(), connection_index(), &*tracked);
      co_await exchange(stream, *tracked);
      // Closing waits for the peer's close only while the server is not
      // stopping: a stop cancels it as it does an idle connection. A
      // client gone already is written nothing: a stranger's flood of
      // connections closed as soon as they are secured would otherwise
      // cost the network thread a write (and the reset it draws) each.
      tracked->busy = false;
      if (!stopping && !tracked->evicted && !tracked->gone) {
        beast::get_lowest_layer(stream).expires_after(kHandshakeTime);
        co_await stream.async_shutdown(use_tuple);
      }
    }
    const bool strangers = user != owner;
    connections.erase(tracked);
    const bool trim = crowd >= kCrowd && connections.size() <= crowd / 4;
    if (trim) crowd = connections.size();
    const bool apart = secured && strangers;
    auto release = [secured = std::move(secured), trim]() mutable {
      secured.reset();
      if (trim) malloc_trim(0);
    };
    // A stranger's TLS state is freed and its socket closed (the close the
    // kernel carries to the client's end) on a handshake thread: a
    // stranger's flood of connections closed as soon as they are secured
    // would otherwise cost the network thread a close and a free each.
    if (apart) {
      asio::post(handshaking, std::move(release));
    } else {
      release();
    }
    if (stopping && connections.empty()) grace.cancel();
  }

  // A request's head, read and parsed as the parser's own reading does,
  // its bytes seen before they are consumed; the head's Content-Length
  // refused (bad_content_length) where it is not plain digits.
  static asio::awaitable<boost::system::error_code> read_head(Stream& stream, beast::flat_buffer& buffer,
                                                              bhttp::request_parser<bhttp::string_body>& parser) {
    constexpr std::size_t kReadSize = 16 * 1024;
    for (;;) {
      if (buffer.size() > 0) {
        boost::system::error_code error;
        const auto used = parser.put(buffer.data(), error);
        const bool plain = !parser.is_header_done() ||
                           lengths_are_plain(std::string_view(static_cast<const char*>(buffer.data().data()), used));
        // A refused head stays in the buffer: it was not a quiet end.
        if (!plain) co_return bhttp::error::bad_content_length;
        buffer.consume(used);
        if (error != bhttp::error::need_more) co_return error;
      }
      auto [error, bytes] = co_await stream.async_read_some(buffer.prepare(kReadSize), use_tuple);
      buffer.commit(bytes);
      if (error == asio::error::eof)
        co_return parser.got_some() ? bhttp::error::partial_message : bhttp::error::end_of_stream;
      if (error) co_return error;
    }
  }

  // A stranger's TLS handshake, driven on a handshake thread's strand: its
  // time limit is a timer of that strand (the stream's own timer is the
  // network thread's), which cuts it only while it is under way.
  static asio::awaitable<boost::system::error_code> handshake_apart(Stream& stream) {
    asio::steady_timer limit(co_await asio::this_coro::executor, kHandshakeTime);
    auto& socket = beast::get_lowest_layer(stream).socket();
    auto over = std::make_shared<bool>(false);
    limit.async_wait([&socket, over](boost::system::error_code error) {
      boost::system::error_code ignored;
      if (!error && !*over) socket.cancel(ignored);
    });
    auto [error] = co_await stream.async_handshake(asio::ssl::stream_base::server, use_tuple);
    *over = true;
    if (!error) acknowledge_now(socket);
    co_return error;
  }

  // The kernel holds back its acknowledgement of the client's last
  // handshake bytes, hoping to send it with data; with nothing to send
  // (no session tickets) a client under Nagle's rule holds its request
  // until that comes, up to 40 ms. It is sent at once instead, by the
  // thread that made the handshake: a stranger's costs the network thread
  // nothing.
  static void acknowledge_now(tcp::socket& socket) {
    constexpr int kNow = 1;
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_QUICKACK, &kNow, sizeof kNow);
  }

  // The TLS handshake: the owner's on this thread, where nobody else's
  // handshakes wait before it, a stranger's on a handshake thread.
  asio::awaitable<boost::system::error_code> handshake(Stream& stream, Connection& connection) {
    if (connection.user == owner) {
      beast::get_lowest_layer(stream).expires_after(kHandshakeTime);
      auto [error] = co_await stream.async_handshake(asio::ssl::stream_base::server, use_tuple);
      if (!error) acknowledge_now(beast::get_lowest_layer(stream).socket());
      co_return error;
    }
    beast::get_lowest_layer(stream).expires_never();
    // The network thread's loop stays up while the handshake is away.
    auto away = asio::make_work_guard(io);
    connection.handshaking = true;
    const auto error =
        co_await asio::co_spawn(asio::make_strand(handshaking), handshake_apart(stream), asio::use_awaitable);
    connection.handshaking = false;
    co_return error;
  }

  // What a request's head asks, as its parser read it; the views are the
  // parser's.
  struct Asked {
    std::chrono::steady_clock::time_point began;
    std::string_view target;
    std::string_view method;
    std::string_view path;
    boost::optional<std::uint64_t> declared;
    bool has_body = false;
  };

  static Asked asked_of(const bhttp::request_parser<bhttp::string_body>& parser) {
    Asked asked;
    asked.began = std::chrono::steady_clock::now();
    const auto& head = parser.get();
    asked.target = std::string_view(head.target().data(), head.target().size());
    asked.method = std::string_view(head.method_string().data(), head.method_string().size());
    asked.path = asked.target.substr(0, asked.target.find('?'));
    asked.declared = parser.content_length();
    asked.has_body = asked.declared ? *asked.declared > 0 : parser.chunked();
    return asked;
  }

  // A head that could not be read: the connection marked gone where its
  // client dropped it, and a head that came but is not one answered as
  // unreadable.
  asio::awaitable<void> head_failed(Stream& stream, const beast::flat_buffer& buffer, Connection& connection,
                                    boost::system::error_code head_error) {
    connection.gone = head_error == asio::ssl::error::stream_truncated || head_error == asio::error::connection_reset ||
                      head_error == asio::error::broken_pipe;
    const bool quiet = head_error == bhttp::error::end_of_stream || head_error == asio::error::operation_aborted ||
                       head_error == beast::error::timeout || head_error == asio::ssl::error::stream_truncated ||
                       buffer.size() == 0;
    if (!quiet) {
      connection.busy = true;
      co_await write(stream, handler.unreadable(), false);
    }
  }

  // A refusal written before the body was read, and logged; as much of the
  // declared body as the drain allows read and dropped after it.
  asio::awaitable<void> refuse_unread(Stream& stream, Connection& connection, const beast::flat_buffer& buffer,
                                      const Asked& asked, std::string_view name, const HttpAnswer& refusal) {
    co_await write(stream, refusal, false);
    log_line(connection, asked.method, name, refusal.status, asked.began);
    const std::uint64_t in_buffer = buffer.size();
    if (asked.declared && *asked.declared <= kDrainLimit && in_buffer < *asked.declared) {
      co_await drain(stream, connection, *asked.declared - in_buffer);
    }
  }

  // An upgrade asked for: the connection the session's, or refused.
  asio::awaitable<void> upgrade_asked(Stream& stream, beast::flat_buffer& buffer,
                                      bhttp::request_parser<bhttp::string_body>& parser, Connection& connection,
                                      const Asked& asked) {
    // An upgrade carries no body: one that says it has is refused at
    // once, never waited for.
    if (asked.has_body) {
      const auto refusal = handler.too_large(0);
      co_await write(stream, refusal, false);
      log_line(connection, asked.method, handler.facts(asked.method, asked.path).name, refusal.status, asked.began);
      co_return;
    }
    co_await upgrade(stream, buffer, parser, connection, asked.method, asked.target, asked.began);
  }

  // A body is read only once the head's credentials hold, or into the
  // room strangers share: nobody without a token can make the server
  // hold more than that. Whether the credentials held; nothing once the
  // request was refused.
  asio::awaitable<std::optional<bool>> admit_body(Stream& stream, Connection& connection,
                                                  const beast::flat_buffer& buffer,
                                                  const bhttp::request_parser<bhttp::string_body>& parser,
                                                  const Asked& asked, const RouteFacts& facts,
                                                  std::optional<HeldBytes>& held) {
    if (!asked.has_body) co_return false;
    const Admission admission =
        co_await handled([&, request = request_of(parser.get(), asked.method, asked.target, connection.user)] {
          return handler.admit(request);
        });
    if (admission.refusal) {
      co_await refuse_unread(stream, connection, buffer, asked, facts.name, *admission.refusal);
      co_return std::nullopt;
    }
    if (admission.authenticated) co_return true;
    const std::size_t wanted = asked.declared ? static_cast<std::size_t>(*asked.declared) : facts.body_limit;
    if (stranger_bytes + wanted > kStrangerBytes) {
      const auto refusal = handler.overloaded();
      co_await write(stream, refusal, false);
      log_line(connection, asked.method, facts.name, refusal.status, asked.began);
      co_return std::nullopt;
    }
    held.emplace(stranger_bytes, wanted);
    connection.awaiting_body = true;
    co_return false;
  }

  // The body read within the route's limit, in the time its credentials
  // allow; false once a body too large was refused or one that could not
  // be read answered as unreadable.
  asio::awaitable<bool> read_body(Stream& stream, beast::flat_buffer& buffer,
                                  bhttp::request_parser<bhttp::string_body>& parser, Connection& connection,
                                  const Asked& asked, const RouteFacts& facts, bool known) {
    parser.body_limit(facts.body_limit);
    beast::get_lowest_layer(stream).expires_after(known || !asked.has_body ? kRequestTime : kHandshakeTime);
    auto [body_error, body_bytes] = co_await bhttp::async_read(stream, buffer, parser, use_tuple);
    connection.awaiting_body = false;
    if (!body_error) co_return true;
    if (body_error == bhttp::error::body_limit) {
      const auto refusal = handler.too_large(facts.body_limit);
      co_await write(stream, refusal, false);
      log_line(connection, asked.method, facts.name, refusal.status, asked.began);
      co_await drain(stream, connection, kDrainLimit);
    } else if (body_error != asio::error::operation_aborted && body_error != beast::error::timeout) {
      co_await write(stream, handler.unreadable(), false);
    }
    co_return false;
  }

  // The request handled, its answer written and logged, and what it took
  // of the memory given back; whether the connection stays open.
  asio::awaitable<bool> answer_request(Stream& stream, beast::flat_buffer& buffer,
                                       bhttp::request_parser<bhttp::string_body>& parser, Connection& connection,
                                       const Asked& asked, const RouteFacts& facts, std::optional<HeldBytes>& held) {
    HttpRequest request = request_of(parser.get(), asked.method, asked.target, connection.user);
    request.body = std::move(parser.get().body());
    const bool keep_alive = parser.get().keep_alive();
    const HttpAnswer answer = co_await handled([&] { return handler.answer(request); });
    if (answer.authenticated) connection.established = true;
    co_await write(stream, answer, keep_alive && !stopping);
    log_line(connection, asked.method, facts.name, answer.status, asked.began);
    connection.busy = false;
    const std::size_t body_size = request.body.size();
    request = HttpRequest{};
    held.reset();
    if (buffer.capacity() > kKeptBuffer) buffer.shrink_to_fit();
    if (body_size >= kTrimmedBody) malloc_trim(0);
    co_return keep_alive;
  }

  asio::awaitable<void> exchange(Stream& stream, Connection& connection) {
    if (const auto error = co_await handshake(stream, connection); error || connection.evicted || stopping) co_return;
    beast::flat_buffer buffer;
    while (!stopping) {
      bhttp::request_parser<bhttp::string_body> parser;
      parser.header_limit(kHeaderLimit);
      // The route's limit is known only once the head is read: the parser
      // would otherwise refuse a declared length as soon as it reads it.
      parser.body_limit(boost::none);
      beast::get_lowest_layer(stream).expires_after(kIdleTime);
      if (const auto head_error = co_await read_head(stream, buffer, parser)) {
        co_await head_failed(stream, buffer, connection, head_error);
        co_return;
      }
      connection.busy = true;
      connection.asked = true;
      const Asked asked = asked_of(parser);
      if (beast::websocket::is_upgrade(parser.get())) {
        co_await upgrade_asked(stream, buffer, parser, connection, asked);
        co_return;
      }
      const RouteFacts facts = handler.facts(asked.method, asked.path);
      if (facts.settled) {
        // Nothing the body says changes it; it is not read.
        if (asked.has_body) {
          co_await refuse_unread(stream, connection, buffer, asked, facts.name, *facts.settled);
          co_return;
        }
        co_await write(stream, *facts.settled, parser.keep_alive() && !stopping);
        log_line(connection, asked.method, facts.name, facts.settled->status, asked.began);
        connection.busy = false;
        if (!parser.keep_alive()) co_return;
        continue;
      }
      if (asked.declared && *asked.declared > facts.body_limit) {
        const auto refusal = handler.too_large(facts.body_limit);
        co_await refuse_unread(stream, connection, buffer, asked, facts.name, refusal);
        co_return;
      }
      std::optional<HeldBytes> held;
      const std::optional<bool> known = co_await admit_body(stream, connection, buffer, parser, asked, facts, held);
      if (!known) co_return;
      if (!co_await read_body(stream, buffer, parser, connection, asked, facts, *known)) co_return;
      if (!co_await answer_request(stream, buffer, parser, connection, asked, facts, held)) co_return;
    }
  }

  static HttpRequest request_of(const bhttp::request<bhttp::string_body>& head, std::string_view method,
                                std::string_view target, std::optional<std::uint32_t> peer_user) {
    HttpRequest request;
    request.peer_user = peer_user;
    const auto question = target.find('?');
    request.method = std::string(method);
    request.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
    for (const auto& field : head) {
      std::string name(field.name_string());
      for (auto& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      request.headers.push_back({std::move(name), protocol::Secret(std::string_view(field.value()))});
    }
    return request;
  }

  // An upgrade request: refused with an HTTP answer, or the connection
  // becomes the session's until either side closes it.
  asio::awaitable<void> upgrade(Stream& stream, beast::flat_buffer& buffer,
                                bhttp::request_parser<bhttp::string_body>& parser, Connection& connection,
                                std::string_view method, std::string_view target,
                                std::chrono::steady_clock::time_point began) {
    // An upgrade carries no body.
    parser.body_limit(0);
    beast::get_lowest_layer(stream).expires_after(kRequestTime);
    if (auto [error, bytes] = co_await bhttp::async_read(stream, buffer, parser, use_tuple); error) {
      if (error == bhttp::error::body_limit) co_await write(stream, handler.too_large(0), false);
      co_return;
    }
    const std::string method_text(method);
    const std::string target_text(target);
    const HttpRequest request = request_of(parser.get(), method_text, target_text, connection.user);
    const std::string name = handler.facts(method_text, request.path).name;
    UpgradeAnswer answer = co_await handled([&] { return handler.upgrade(request); });
    if (!answer.session) {
      co_await write(stream, answer.refusal, false);
      log_line(connection, method_text, name, answer.refusal.status, began);
      co_return;
    }
    connection.established = true;
    co_await serve_websocket(io, stream, parser.get(), std::move(answer.session), connection.stop, stopping,
                             [&] { log_line(connection, method_text, name, 101, began); });
  }

  void close_idle() {
    for (auto& connection : connections) {
      if (connection.stop) {
        connection.stop();
      } else if (connection.handshaking) {
        cut(connection);
      } else if (!connection.busy) {
        if (connection.stream != nullptr) {
          beast::get_lowest_layer(*connection.stream).cancel();
        } else {
          boost::system::error_code ignored;
          connection.socket->cancel(ignored);
        }
      }
    }
  }

  // Stops accepting and closes idle connections at once, the others when
  // the grace runs out.
  void begin_stop() {
    stopping = true;
    boost::system::error_code ignored;
    acceptor.close(ignored);
    accept_pause.cancel();
    close_idle();
    if (connections.empty()) return;
    grace.expires_after(kStopGrace);
    grace.async_wait([this](boost::system::error_code error) {
      if (error) return;
      for (auto& connection : connections) cut(connection);
    });
  }
};

HttpsServer::Limits HttpsServer::limits_for_descriptors() noexcept {
  rlimit descriptors{};
  std::size_t soft = 1024;
  if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0) {
    soft =
        descriptors.rlim_cur == RLIM_INFINITY ? std::size_t{1} << 20 : static_cast<std::size_t>(descriptors.rlim_cur);
  }
  Limits limits;
  limits.connections = std::clamp<std::size_t>(soft / 2, 8, kMostConnections);
  limits.per_peer = std::max<std::size_t>(1, limits.connections * 3 / 4);
  return limits;
}

HttpsServer::HttpsServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpsServer::~HttpsServer() { stop(); }

std::expected<std::unique_ptr<HttpsServer>, std::string> HttpsServer::start(ListenAddress listen, TlsIdentity identity,
                                                                            RequestHandler& handler, log::Log log,
                                                                            DuringHandshake during_handshake) {
  auto impl = std::make_unique<Impl>(handler, std::move(log), std::move(during_handshake));
  impl->limits = limits_for_descriptors();
  boost::system::error_code error;
  SSL_CTX_set_min_proto_version(impl->tls.native_handle(), TLS1_2_VERSION);
  // TLS 1.2 offers forward-secret AEAD suites only (TLS 1.3 has no others).
  if (SSL_CTX_set_cipher_list(impl->tls.native_handle(), "ECDHE+AESGCM:ECDHE+CHACHA20:!aNULL") != 1) {
    return std::unexpected(std::string("the TLS cipher suites cannot be set"));
  }
  impl->tls.set_options(asio::ssl::context::no_compression | asio::ssl::context::single_dh_use);
  // The key exchange's cost is the service's to choose, not a stranger's:
  // X25519 costs the one network thread a seventh of what P-384 does.
  if (SSL_CTX_set1_groups_list(impl->tls.native_handle(), "X25519:P-256") != 1) {
    return std::unexpected(std::string("the TLS key exchange groups cannot be set"));
  }
  // The service's client never resumes a session: a ticket after each
  // handshake, or a cache of sessions a stranger could fill, would be work
  // and bytes for nothing.
  SSL_CTX_set_num_tickets(impl->tls.native_handle(), 0);
  SSL_CTX_set_options(impl->tls.native_handle(), SSL_OP_NO_TICKET);
  SSL_CTX_set_session_cache_mode(impl->tls.native_handle(), SSL_SESS_CACHE_OFF);
  if (impl->during_handshake) {
    SSL_CTX_set_client_hello_cb(
        impl->tls.native_handle(),
        [](SSL* ssl, int*, void* arg) {
          const auto* connection = static_cast<const Connection*>(SSL_get_ex_data(ssl, connection_index()));
          static_cast<Impl*>(arg)->during_handshake(connection->user);
          return SSL_CLIENT_HELLO_SUCCESS;
        },
        impl.get());
  }
  impl->tls.use_certificate_chain(asio::buffer(identity.certificate_chain_pem), error);
  if (!error) {
    impl->tls.use_private_key(
        asio::const_buffer(identity.private_key_pem.view().data(), identity.private_key_pem.size()),
        asio::ssl::context::pem, error);
  }
  if (error) return std::unexpected("the server certificate cannot be used: " + error.message());
  const auto address = asio::ip::make_address(listen.address, error);
  if (error) return std::unexpected("not an IP address: " + listen.address);
  const tcp::endpoint endpoint(address, listen.port);
  auto& acceptor = impl->acceptor;
  acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error)
    return std::unexpected(fmt::format("cannot listen on {}:{}: {}", listen.address, listen.port, error.message()));
  impl->port = acceptor.local_endpoint().port();
  asio::co_spawn(impl->io, impl->accept_loop(), asio::detached);
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->io.run(); });
  for (int i = 0; i < kHandlerThreads; ++i) impl->handler_threads.emplace_back([raw] { raw->handling.run(); });
  for (int i = handshake_threads(); i > 0; --i) {
    impl->handshake_threads.emplace_back([raw] {
      // Behind every other thread of the service for the CPU: a stranger's
      // flood of handshakes takes what the owner's requests leave.
      run_only_on_spare_cpu();
      raw->handshaking.run();
    });
  }
  return std::unique_ptr<HttpsServer>(new HttpsServer(std::move(impl)));
}

std::uint16_t HttpsServer::port() const noexcept { return impl_->port; }

void HttpsServer::stop() {
  if (!impl_ || !impl_->thread.joinable()) return;
  asio::post(impl_->io, [impl = impl_.get()] { impl->begin_stop(); });
  // The loop ends once the last connection has finished its answer.
  impl_->thread.join();
  impl_->handling_work.reset();
  for (auto& thread : impl_->handler_threads) thread.join();
  impl_->handshaking_work.reset();
  for (auto& thread : impl_->handshake_threads) thread.join();
}

}  // namespace velunor::service::http

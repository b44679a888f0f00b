#include "velunor/service/service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "velunor/service/api/control_api.hpp"
#include "velunor/service/desktop/code_notice.hpp"
#include "velunor/service/identity/certificate_authority.hpp"
#include "velunor/service/identity/device_proof.hpp"
#include "velunor/service/identity/sign_in.hpp"
#include "velunor/service/live/live_channel.hpp"
#include "velunor/service/store/database.hpp"
#include "velunor/service/store/folder_lock.hpp"
#include "velunor/service/store/nonces.hpp"
#include "velunor/service/store/private_file.hpp"

namespace velunor::service {

// Declared in the order they are made; the server goes first when they end,
// the data folder's lock last.
struct Service::Parts {
  store::FolderLock lock;
  store::Database db;
  // The live channel's own connection: its sessions read on the server's
  // I/O thread, the requests' handlers on the server's database thread.
  store::Database live_db;
  std::unique_ptr<store::NonceJournal> nonces;
  identity::CertificateAuthority authority;
  api::PolicySource policy;
  // Goes on with the deletions a stopped service left unfinished.
  api::AccountDeletions deletions;
  identity::SignIn sign_in;
  identity::DeviceProofCheck proofs;
  live::LiveChannel live;
  api::ControlApi api;
  std::unique_ptr<http::HttpsServer> server;
  // Takes expired codes off the desktop when no request comes to do it.
  std::condition_variable_any sweep_wake;
  std::mutex sweep_mutex;
  std::jthread sweeper;

  Parts(store::FolderLock folder_lock, store::Database database, store::Database live_database,
        std::unique_ptr<store::NonceJournal> journal, identity::CertificateAuthority ca, api::PolicySource source,
        const ServiceOptions& options)
      : lock(std::move(folder_lock)),
        db(std::move(database)),
        live_db(std::move(live_database)),
        nonces(std::move(journal)),
        authority(std::move(ca)),
        policy(std::move(source)),
        deletions(db, nonces.get(), options.clock, options.log, options.before_deletion_step),
        sign_in(
            db, options.clock, options.log,
            options.codes ? options.codes : std::make_shared<desktop::CodeNotices>(options.session_bus, options.log)),
        proofs(db, *nonces, options.clock, options.log),
        live(options.live, live_db, options.log),
        api(api::Services{db, sign_in, proofs, options.clock, policy, options.log, &live, &deletions}) {}

  void start_sweeping(identity::Clock clock) {
    sweeper = std::jthread([this, clock = std::move(clock)](std::stop_token stop) {
      // At the next expiry, and once a minute in any case: the service's
      // clock may be one a test moves on.
      constexpr std::int64_t kLongest = 60 * 1000;
      std::unique_lock lock(sweep_mutex);
      while (!stop.stop_requested()) {
        lock.unlock();
        const auto next = sign_in.withdraw_expired();
        lock.lock();
        const auto wait = next ? std::clamp<std::int64_t>(*next - clock(), 1000, kLongest) : kLongest;
        sweep_wake.wait_for(lock, stop, std::chrono::milliseconds(wait), [] { return false; });
      }
    });
  }
};

namespace {

// The files of the data folder that hold the account's data (its tokens'
// digests, dictionary, snippets, what its dictations left), each of them as
// they are when the service starts: another account that may read one reads
// them, and one that may write to the database or its journals changes
// them. The files the service makes are the user's alone (SQLite gives its
// journals the database's mode).
std::expected<void, std::string> files_only_ours(const std::filesystem::path& folder) {
  const std::string database = Service::kDatabaseFile;
  const struct {
    std::string name;
    const char* what;
    bool secret;
  } files[] = {
      {database, "the database", true},
      {database + "-wal", "the database's write-ahead journal", true},
      {database + "-shm", "the database's shared-memory index", true},
      {database + "-journal", "the database's rollback journal", true},
      {Service::kNonceFile, "the proof nonces' journal", true},
      // Another account that may write to it may hold its lock.
      {store::FolderLock::kFile, "the data folder's lock", false},
  };
  for (const auto& file : files) {
    std::error_code error;
    const auto path = folder / file.name;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) continue;
    if (auto ours = store::only_ours(path, file.what, file.secret); !ours) return ours;
  }
  return {};
}

// The policy the service enforces: the named file's, the built-in floor
// where none is named.
std::expected<api::PolicySource, std::string> policy_of(const ServiceOptions& options) {
  if (!options.policy_file) return api::PolicySource::floor();
  auto text = store::read_file(*options.policy_file);
  if (!text) return std::unexpected(text.error());
  auto read = api::PolicySource::from_file_text(*text);
  if (!read) {
    return std::unexpected(
        fmt::format("the policy file {} is refused: {}", options.policy_file->string(), read.error()));
  }
  return std::move(*read);
}

// The database opened, or why it cannot be, as the person who runs the
// service can act on it.
std::expected<store::Database, std::string> opened_database(const std::filesystem::path& database_file,
                                                            const std::filesystem::path& data_folder) {
  auto db = store::Database::open(database_file);
  if (db) return std::move(*db);
  switch (db.error().kind) {
    case store::StoreError::Kind::damaged:
      return std::unexpected(fmt::format("the database {} is damaged ({}); it was left as it is",
                                         database_file.string(), db.error().message));
    case store::StoreError::Kind::noRoom:
      return std::unexpected(fmt::format("no room is left on the disk of {} for the database {}; free some space there",
                                         data_folder.string(), database_file.string()));
    case store::StoreError::Kind::readOnly:
      return std::unexpected(fmt::format("the database {} cannot be written ({}); the service needs to write it",
                                         database_file.string(), db.error().message));
    case store::StoreError::Kind::newerSchema:
      return std::unexpected(
          fmt::format("the database {} needs a newer velunor-service; it was left as it is", database_file.string()));
    default:
      return std::unexpected(
          fmt::format("the database {} cannot be opened: {}", database_file.string(), db.error().message));
  }
}

}  // namespace

std::expected<std::unique_ptr<Service>, std::string> Service::start(ServiceOptions options) {
  // A write to a peer, pipe or child that has gone must fail as that write
  // alone (EPIPE), not end the whole service with every session in it.
  std::signal(SIGPIPE, SIG_IGN);
  if (auto made = store::make_private_folder(options.data_folder); !made) return std::unexpected(made.error());
  // Another account that made the folder, or may write to it, could have
  // put its own authority there for the clients to trust.
  if (auto ours = store::only_ours(options.data_folder, "the data folder", false); !ours) {
    return std::unexpected(ours.error());
  }
  // Two services on one folder would each accept a signed request once.
  auto lock = store::FolderLock::take(options.data_folder);
  if (!lock) return std::unexpected(lock.error());
  if (auto ours = files_only_ours(options.data_folder); !ours) return std::unexpected(ours.error());
  auto policy = policy_of(options);
  if (!policy) return std::unexpected(policy.error());
  const auto database_file = options.data_folder / kDatabaseFile;
  auto db = opened_database(database_file, options.data_folder);
  if (!db) return std::unexpected(db.error());
  auto live_db = db->another_connection();
  if (!live_db) {
    return std::unexpected(
        fmt::format("the database {} cannot be opened: {}", database_file.string(), live_db.error().message));
  }
  auto nonces = store::NonceJournal::open(options.data_folder / kNonceFile, options.clock(), options.proof_nonce_slots);
  if (!nonces) return std::unexpected(nonces.error());
  // Their proofs' own times are not known: at worst a window after they
  // were seen.
  constexpr std::int64_t kOldNonceKept = (2 * identity::DeviceProofCheck::kWindowSeconds + 1) * 1000;
  if (auto carried = store::nonces::carry_over(*db, **nonces, options.clock(), kOldNonceKept); !carried) {
    return std::unexpected(
        fmt::format("the database {} cannot be written: {}", database_file.string(), carried.error().message));
  }
  auto authority = identity::CertificateAuthority::load_or_create(options.data_folder);
  if (!authority) return std::unexpected(authority.error());
  std::vector<std::string> addresses{"127.0.0.1"};
  if (options.listen.address != "127.0.0.1") addresses.push_back(options.listen.address);
  auto certificate = authority->issue_server(addresses, {"localhost"});
  if (!certificate) return std::unexpected(certificate.error());
  auto parts = std::make_unique<Parts>(std::move(*lock), std::move(*db), std::move(*live_db), std::move(*nonces),
                                       std::move(*authority), std::move(*policy), options);
  auto server = http::HttpsServer::start(
      options.listen,
      http::TlsIdentity{std::move(certificate->certificate_pem), std::move(certificate->private_key_pem)}, parts->api,
      options.log, options.during_handshake);
  if (!server) return std::unexpected(server.error());
  parts->server = std::move(*server);
  const auto& address = options.listen.address;
  parts->lock.name_holder(fmt::format(
      "https://{}:{}", address.find(':') != std::string::npos ? "[" + address + "]" : address, parts->server->port()));
  parts->start_sweeping(options.clock);
  return std::unique_ptr<Service>(new Service(std::move(parts)));
}

Service::Service(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

Service::~Service() { stop(); }

std::uint16_t Service::port() const noexcept { return parts_->server ? parts_->server->port() : 0; }

const std::string& Service::authority_pem() const noexcept { return parts_->authority.certificate_pem(); }

const live::DecoderPool& Service::decoders() const noexcept { return parts_->live.decoders(); }

void Service::stop() {
  if (parts_ && parts_->sweeper.joinable()) {
    parts_->sweeper.request_stop();
    parts_->sweeper.join();
  }
  if (parts_ && parts_->server) {
    parts_->server->stop();
    parts_->server.reset();
  }
  if (parts_) parts_->deletions.stop();
}

}  // namespace velunor::service

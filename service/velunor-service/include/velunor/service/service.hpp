#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "velunor/service/api/account_deletions.hpp"
#include "velunor/service/http/https_server.hpp"
#include "velunor/service/identity/clock.hpp"
#include "velunor/service/identity/sign_in.hpp"
#include "velunor/service/live/live_channel.hpp"
#include "velunor/service/log/log.hpp"
#include "velunor/service/store/nonces.hpp"

namespace velunor::service {

struct ServiceOptions {
  http::ListenAddress listen{"127.0.0.1", 8477};
  // Holds the database, the proof nonces' journal, the certificate
  // authority, the lock that keeps a second service out, and nothing else.
  std::filesystem::path data_folder;
  // The application policy the bootstrap serves; the built-in floor
  // without one.
  std::optional<std::filesystem::path> policy_file;
  log::Log log;
  identity::Clock clock = identity::system_clock();
  // The live dictation channel's recogniser and time limits.
  live::LiveOptions live;
  // The session bus of the desktop that shows the sign-in codes; without
  // one no code is shown, and the log says so.
  std::optional<std::string> session_bus;
  // Where the sign-in codes are shown instead of the desktop of
  // session_bus: a program that embeds the service and is itself where
  // the person reads them.
  std::shared_ptr<identity::CodeDisplay> codes;
  // How many proof nonces the journal holds at once; tests make it small.
  std::size_t proof_nonce_slots = store::NonceJournal::kSlots;
  // Called before each step of an account's deletion; tests hold it there.
  api::BeforeDeletionStep before_deletion_step;
  // Called as each TLS handshake reads the client's hello; tests hold it
  // there.
  http::DuringHandshake during_handshake;
};

// The embedded dictation service: the control API and the local sign-in on
// HTTPS, its data in one SQLite file of the data folder, its certificate
// issued by its own authority ("ca.pem" in the data folder).
class Service {
 public:
  static constexpr const char* kDatabaseFile = "velunor-service.db";
  // The proof nonces seen of late.
  static constexpr const char* kNonceFile = "proof-nonces";

  // The service answering, or one line that says why it cannot start: a
  // damaged database is named and left untouched; one that cannot be
  // written (a read-only file or folder) is named too, rather than answered
  // from until every write fails.
  static std::expected<std::unique_ptr<Service>, std::string> start(ServiceOptions options);
  ~Service();

  std::uint16_t port() const noexcept;
  // The authority's certificate, PEM: what a client trusts for this origin.
  const std::string& authority_pem() const noexcept;
  // The live sessions' recognisers.
  const live::DecoderPool& decoders() const noexcept;

  // Stops accepting, lets the requests being answered finish, then closes
  // the database. Idempotent.
  void stop();

  struct Parts;

 private:
  explicit Service(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace velunor::service

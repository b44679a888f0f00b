#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <thread>

#include "velunor/service/identity/clock.hpp"
#include "velunor/service/log/log.hpp"
#include "velunor/service/store/database.hpp"
#include "velunor/service/store/nonces.hpp"

namespace velunor::service::api {

// Called before each step of a deletion is carried out; false stops the
// deletions there, as a service that ends between two steps would. Tests
// hold the deletion between its steps with it.
using BeforeDeletionStep = std::function<bool(std::string_view step, std::stop_token)>;

// Carries out the accounts' deletions on a thread of its own: each step in
// its own transaction, in order, its completion recorded as it completes,
// so that the status a client reads moves with it and a service stopped
// halfway goes on from the next step when it starts again. Once an account
// is removed the database's journal is written into the file and emptied,
// so that none of the account's bytes stay behind in either.
class AccountDeletions {
 public:
  // Starts with the deletions the database holds unfinished.
  // Once an account is removed, the proof nonces' journal forgets whose
  // its nonces were.
  AccountDeletions(store::Database& db, store::NonceJournal* nonces, identity::Clock clock, log::Log log,
                   BeforeDeletionStep before = {});
  ~AccountDeletions();
  AccountDeletions(const AccountDeletions&) = delete;
  AccountDeletions& operator=(const AccountDeletions&) = delete;

  // A deletion was asked for: carried out now.
  void wake();
  // Ends the thread; a step under way completes first. Idempotent.
  void stop();

  // Writes the journal into the database and empties it, with one line
  // when it cannot be done now (a later one does it).
  static void leave_no_trace(store::Database& db, const log::Log& log);

 private:
  void run(std::stop_token stop);
  // Carries out every unfinished deletion; false when told to stop.
  bool carry_out(const std::stop_token& stop);

  store::Database& db_;
  store::NonceJournal* nonces_;
  identity::Clock clock_;
  log::Log log_;
  BeforeDeletionStep before_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool wanted_ = true;
  std::jthread thread_;
};

}  // namespace velunor::service::api

#include "velunor/service/api/account_deletions.hpp"

#include <fmt/format.h>

#include <chrono>

#include "velunor/service/store/deletions.hpp"

namespace velunor::service::api {
namespace {

// How often ended deletions that nobody read are looked for: their readers'
// tokens last an hour.
constexpr auto kUnreadSweep = std::chrono::minutes(1);

std::string_view done_text(store::deletions::Step step) {
  switch (step) {
    case store::deletions::Step::devicesRevoked:
      return "its devices revoked";
    case store::deletions::Step::userDataRemoved:
      return "its data removed";
    case store::deletions::Step::accountRemoved:
      return "the account removed; completed";
  }
  return "";
}

}  // namespace

AccountDeletions::AccountDeletions(store::Database& db, store::NonceJournal* nonces, identity::Clock clock,
                                   log::Log log, BeforeDeletionStep before)
    : db_(db), nonces_(nonces), clock_(std::move(clock)), log_(std::move(log)), before_(std::move(before)) {
  thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

AccountDeletions::~AccountDeletions() { stop(); }

void AccountDeletions::wake() {
  {
    std::lock_guard lock(mutex_);
    wanted_ = true;
  }
  wake_.notify_all();
}

void AccountDeletions::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

void AccountDeletions::leave_no_trace(store::Database& db, const log::Log& log) {
  if (auto emptied = db.checkpoint(); !emptied) {
    log.warning("the database's journal could not be emptied after an account's deletion (" + emptied.error().message +
                "); it is at the next one");
  }
}

void AccountDeletions::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    wanted_ = false;
    lock.unlock();
    const bool go_on = carry_out(stop);
    lock.lock();
    if (!go_on) return;
    wake_.wait_for(lock, stop, kUnreadSweep, [this] { return wanted_; });
  }
}

bool AccountDeletions::carry_out(const std::stop_token& stop) {
  auto unfinished = store::deletions::unfinished(db_);
  if (!unfinished) {
    log_.error("the accounts' deletions cannot be read: " + unfinished.error().message);
    return true;
  }
  for (const auto& request : *unfinished) {
    // Its steps complete one after another, so the next is the one after.
    for (auto step = request.steps_done(); step < store::deletions::kSteps.size(); ++step) {
      if (before_ && !before_(store::deletions::name(store::deletions::kSteps[step]), stop)) return false;
      if (stop.stop_requested()) return false;
      auto done = store::deletions::carry_out_next(db_, request.id, clock_());
      if (!done) {
        // Tried again at the next wake; the steps done stay done.
        log_.error("an account's deletion could not go on: " + done.error().message);
        break;
      }
      if (!*done) break;
      if (**done == store::deletions::Step::accountRemoved) {
        if (nonces_ != nullptr) nonces_->forget_account(request.user_id);
        leave_no_trace(db_, log_);
      }
      log_.info(fmt::format("an account's deletion: {}", done_text(**done)));
    }
  }
  auto forgotten = store::deletions::forget_unread(db_, clock_());
  if (forgotten && *forgotten > 0) leave_no_trace(db_, log_);
  return true;
}

}  // namespace velunor::service::api

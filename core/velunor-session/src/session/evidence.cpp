#include "loop.hpp"

namespace velunor::session {

target::PreferenceEvidence SessionLoop::evidence() const {
  if (!held_evidence_ || !held_evidence_->first) return std::nullopt;
  target::HeldPreferences held = *held_evidence_->first;
  if (held.age) {
    const auto elapsed = ports_.clock->now().saturating_sub(held_evidence_->second);
    held.age = held.age->saturating_add(elapsed);
  }
  return held;
}

void SessionLoop::start_evidence_task(bool refresh) {
  const std::uint64_t generation = ++evidence_generation_;
  auto task = [](std::shared_ptr<ports::SessionAccount> account, Poster poster, std::uint64_t task_generation,
                 bool refreshing) -> asio::awaitable<void> {
    if (refreshing) (void)co_await account->refresh_preferences();
    auto held = co_await account->evidence();
    (void)poster.post(Command{Command::EvidenceRead{std::move(held), task_generation, refreshing}});
  };
  if (evidence_task_) evidence_task_->abort();
  evidence_task_.emplace(runtime_.spawn(task(ports_.account, poster_, generation, refresh)));
  evidence_task_generation_ = generation;
}

void SessionLoop::load_evidence() {
  if (evidence_task_) {
    reload_pending_ = true;
    return;
  }
  start_evidence_task(false);
}

void SessionLoop::reload_evidence() {
  if (!registered_ || !preference_watch_) return;
  load_evidence();
}

void SessionLoop::refresh_preferences() {
  if (!registered_ || evidence_task_) return;
  start_evidence_task(true);
}

void SessionLoop::refresh_unless_fresh() {
  const auto held = evidence();
  if (held && held->is_fresh()) return;
  refresh_preferences();
}

void SessionLoop::evidence_read(Command::EvidenceRead read) {
  if (!evidence_task_ || read.generation != evidence_task_generation_) return;
  const auto now = ports_.clock->now();
  evidence_task_.reset();
  if (!registered_) return;
  held_evidence_.emplace(std::move(read.evidence), now);
  const bool reload = std::exchange(reload_pending_, false);
  if (reload) {
    start_evidence_task(false);
  } else if (!read.refreshed) {
    refresh_unless_fresh();
  }
}

void SessionLoop::watch_preferences() {
  if (preference_watch_) preference_watch_->abort();
  preference_watch_.reset();
  auto changes = ports_.account->preference_changes();
  if (!changes) return;
  auto task = [](async::watch::Receiver<std::uint64_t> counter, Poster poster) -> asio::awaitable<void> {
    while (co_await counter.changed()) {
      if (!poster.post(Command{Command::PreferencesChanged{}})) co_return;
    }
  };
  preference_watch_.emplace(runtime_.spawn(task(std::move(*changes), poster_)));
}

void SessionLoop::stop_preference_watch() {
  if (preference_watch_) preference_watch_->abort();
  preference_watch_.reset();
  reload_pending_ = false;
}

void SessionLoop::read_account(DictationAttemptId id, std::uint16_t status) {
  auto task = [](std::shared_ptr<ports::SessionAccount> account, Poster poster, DictationAttemptId attempt,
                 std::uint16_t refused_status) -> asio::awaitable<void> {
    auto checked = co_await account->bootstrap();
    std::optional<client::error::ClientError> error;
    if (!checked) error = checked.error();
    (void)poster.step(attempt, Step{Step::AccountRead{refused_status, std::move(error)}});
  };
  (void)runtime_.spawn(task(ports_.account, poster_, id, status));
}

}  // namespace velunor::session

#include "velunor/features/listing/listing_tasks.hpp"

#include <utility>

namespace velunor::features::listing {

namespace {

void abort(std::optional<async::JoinHandle<void>>& task) {
  if (task) task->abort();
  task.reset();
}

}  // namespace

ListingTasks::ListingTasks(async::RuntimeHandle runtime, std::shared_ptr<const async::ClientClock> clock,
                           ports::ScreenPorts ports, links::Links links)
    : runtime_(std::move(runtime)), clock_(std::move(clock)), ports_(std::move(ports)), links_(std::move(links)) {}

void ListingTasks::run(CancelRead) { abort(read); }
void ListingTasks::run(CancelSearchDelay) { abort(delay); }
void ListingTasks::run(CancelCount) { abort(count); }

void ListingTasks::run(const Navigate& effect) {
  (void)runtime_.spawn_blocking([navigator = ports_.navigator, to = effect.destination] { navigator->open(to); });
}

void ListingTasks::run(OpenAccountPage) {
  if (!links_.manage_account) return;
  (void)runtime_.spawn_blocking([opener = ports_.link_opener, page = *links_.manage_account] { opener->open(page); });
}

}  // namespace velunor::features::listing

#include "velunor/features/lists/list_tasks.hpp"

#include <utility>

namespace velunor::features::lists {

namespace {

void abort(std::optional<async::JoinHandle<void>>& task) {
  if (task) task->abort();
  task.reset();
}

}  // namespace

ListTasks::ListTasks(async::RuntimeHandle runtime, std::shared_ptr<const async::ClientClock> clock,
                     ports::ScreenPorts ports, links::Links links)
    : runtime_(std::move(runtime)), clock_(std::move(clock)), ports_(std::move(ports)), links_(std::move(links)) {}

void ListTasks::run(CancelRead) { abort(read); }
void ListTasks::run(CancelSearchDelay) { abort(delay); }
void ListTasks::run(CancelCount) { abort(count); }

void ListTasks::run(const Navigate& effect) {
  (void)runtime_.spawn_blocking([navigator = ports_.navigator, to = effect.destination] { navigator->open(to); });
}

void ListTasks::run(OpenAccountPage) {
  if (!links_.manage_account) return;
  (void)runtime_.spawn_blocking([opener = ports_.link_opener, page = *links_.manage_account] { opener->open(page); });
}

}  // namespace velunor::features::lists

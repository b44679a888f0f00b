#include "velunor/features/context/app_context.hpp"

#include <mutex>
#include <utility>

#include "velunor/async/watch.hpp"

namespace velunor::features::context {

// The watch, and a lock that makes each change a read, a compare and a send
// in one step, so two callers never both see the old value. The lock is
// never held while a screen runs: a send only wakes the receivers.
struct AppContext::Watched {
  std::mutex change;
  async::watch::Sender<ContextFacts> sender{ContextFacts{}};
};

AppContext::AppContext(protocol::generated::Platform platform, links::Links links)
    : platform_(platform), links_(std::move(links)), watched_(std::make_unique<Watched>()) {}

AppContext::AppContext(AppContext&&) noexcept = default;
AppContext& AppContext::operator=(AppContext&&) noexcept = default;
AppContext::~AppContext() = default;

AppContext AppContext::with_build(std::optional<BuildFacts> build) && {
  build_ = std::move(build);
  return std::move(*this);
}

ContextSubscription AppContext::subscribe() const { return watched_->sender.subscribe(); }

ContextFacts AppContext::facts() const { return watched_->sender.borrow(); }

void AppContext::locale_changed() {
  std::lock_guard lock(watched_->change);
  ContextFacts facts = watched_->sender.borrow();
  ++facts.locale_revision;
  watched_->sender.send(facts);
}

bool AppContext::local_preferences_changed(LocalPreferences preferences) {
  std::lock_guard lock(watched_->change);
  ContextFacts facts = watched_->sender.borrow();
  if (facts.local_preferences == preferences) return false;
  facts.local_preferences = preferences;
  watched_->sender.send(facts);
  return true;
}

}  // namespace velunor::features::context

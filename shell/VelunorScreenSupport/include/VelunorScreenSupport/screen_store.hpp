#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/State/observable.hpp"
#include "VelunorScreenSupport/screen_relay.hpp"

namespace VelunorScreenSupport {

// The shell's mirror of one core screen: the state last read from the core,
// observable by views, and the road of the views' intents back to the core.
// The core tells each new revision through the store's relay, from its own
// threads; each telling becomes one job on the main queue, where the store
// reads the whole state again when the revision is newer than the last it
// took, and publishes it only when it differs. Main thread, except where
// noted; the main queue must outlive every screen the store observes.
template <typename State, typename Intent>
class ScreenStore : public std::enable_shared_from_this<ScreenStore<State, Intent>> {
  struct Private {};

 public:
  // Called from any thread.
  using Read = std::function<State()>;
  using Forward = std::function<void(const Intent&)>;
  using Observe = std::function<void(const std::shared_ptr<VelunorCore::ScreenObserver>&)>;

  // Reads the state once, then hands the relay to `observe`, which is not
  // kept. The core tells the screen's current revision at registration, so
  // a change published between the read and the registration still arrives.
  // The relay holds the store weakly, so the store is shared before that.
  static std::shared_ptr<ScreenStore> make(VelunorPlatform::MainQueue& main, Read read, Forward send,
                                           const Observe& observe) {
    auto store = std::make_shared<ScreenStore>(Private{}, std::move(read), std::move(send));
    store->relay_->setDeliver([&main, weak = store->weak_from_this()](std::uint64_t revision) {
      main.post([weak, revision] {
        if (const auto kept = weak.lock()) kept->apply(revision);
      });
    });
    observe(store->relay_);
    return store;
  }

  ScreenStore(Private, Read read, Forward send)
      : read_(std::move(read)), forward_(std::move(send)), state_(read_()), relay_(std::make_shared<ScreenRelay>()) {}
  ScreenStore(const ScreenStore&) = delete;
  ScreenStore& operator=(const ScreenStore&) = delete;

  // The mirrored state; the read is recorded for the view that makes it.
  const State& state() const { return state_.get(); }
  // The highest revision taken so far; 0 at first.
  std::uint64_t applied() const noexcept { return applied_; }
  // The observer the core holds; the store holds it too, for its whole life.
  const std::shared_ptr<ScreenRelay>& relay() const noexcept { return relay_; }

  // Hands the intent to the core screen; the state changes only when the
  // core publishes.
  void send(const Intent& intent) const { forward_(intent); }

  // Run after each change of the state, with the new state.
  std::function<void(const State&)> onChange;

 private:
  // A stale or repeated revision costs no read; a newer one is taken before
  // the read, which answers the latest state, so a burst of revisions never
  // shows an older state after a newer one.
  void apply(std::uint64_t revision) {
    if (applied_ >= revision) return;
    applied_ = revision;
    auto fresh = read_();
    if (fresh == state_.peek()) return;
    state_.set(fresh);
    if (onChange) onChange(state_.peek());
  }

  Read read_;
  Forward forward_;
  VelunorPlatform::Views::Observable<State> state_;
  std::uint64_t applied_ = 0;
  std::shared_ptr<ScreenRelay> relay_;
};

// A store over a core screen object (a bar, home, account, microphone
// inputs ... screen), which its functions keep alive.
template <typename State, typename Intent, typename Screen>
std::shared_ptr<ScreenStore<State, Intent>> screenStore(VelunorPlatform::MainQueue& main,
                                                        std::shared_ptr<Screen> screen) {
  return ScreenStore<State, Intent>::make(
      main, [screen] { return screen->state(); }, [screen](const Intent& intent) { screen->send(intent); },
      [&screen](const std::shared_ptr<VelunorCore::ScreenObserver>& relay) { screen->observe(relay); });
}

}  // namespace VelunorScreenSupport

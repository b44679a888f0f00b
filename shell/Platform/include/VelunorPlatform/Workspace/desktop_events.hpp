#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace VelunorPlatform {

// What the desktop tells of the session and the programs in it.
enum class DesktopEvent : std::uint8_t {
  // Another program's window became the active one.
  applicationActivated,
  // The computer is about to sleep.
  willSleep,
  // The session was locked or its screen blanked.
  screenLocked,
  timeZoneChanged,
  localeChanged,
};

// The desktop's events as they are watched: each handler runs on the main
// thread for every event of its kind while its watch lasts; the token names
// the watch for its end.
class DesktopEvents {
 public:
  using Token = std::uint64_t;
  virtual ~DesktopEvents() = default;
  virtual Token watch(DesktopEvent event, std::function<void()> handler) = 0;
  virtual void unwatch(Token token) = 0;
};

// The events a desktop's backend tells, handed to their watchers: through
// `deliver`, which runs each handler at once or later on the main thread,
// and only while its watch still lasts then. Main thread.
class DesktopEventHub final : public DesktopEvents {
 public:
  using Delivery = std::function<void(std::function<void()> call)>;
  // Each handler at once.
  DesktopEventHub();
  explicit DesktopEventHub(Delivery deliver) : deliver_(std::move(deliver)) {}

  Token watch(DesktopEvent event, std::function<void()> handler) override;
  void unwatch(Token token) override;
  void tell(DesktopEvent event);

 private:
  struct Watch {
    DesktopEvent event;
    std::shared_ptr<std::function<void()>> handler;
  };
  Delivery deliver_;
  std::map<Token, Watch> watches_;
  Token next_ = 0;
};

}  // namespace VelunorPlatform

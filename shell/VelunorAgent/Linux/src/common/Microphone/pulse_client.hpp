#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VelunorAgent::Linux {

// One connection to the sound server with the thread that runs its events.
// Every call into the client library is made with the loop's lock held
// (Lock), and every callback runs on the loop's thread with it held.
class PulseClient {
 public:
  enum class State { connecting, ready, refused, unreachable };

  // Starts connecting; the answer arrives through whenSettled.
  static std::shared_ptr<PulseClient> connect(const std::optional<std::string>& address, int limitMilliseconds);
  ~PulseClient();
  PulseClient(const PulseClient&) = delete;
  PulseClient& operator=(const PulseClient&) = delete;

  // Holds the loop's lock; on the loop's thread (inside a callback) it is
  // held already and this does nothing.
  class Lock {
   public:
    explicit Lock(const PulseClient& client);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
    bool held_;
  };

  // Any thread. Once the connection is ready, it keeps that state until the
  // server drops it, and then reads as unreachable.
  State state() const noexcept { return state_.load(); }
  bool hasEnded() const noexcept {
    const auto now = state();
    return now == State::refused || now == State::unreachable;
  }
  pa_context* context() const noexcept { return context_; }
  pa_mainloop_api* api() const noexcept { return api_; }

  // With the lock held: runs the work with the outcome once the connection
  // is ready or has failed, at once when it is settled already.
  void whenSettled(std::function<void(State)> work);
  // With the lock held: runs the work when a ready connection is dropped.
  void whenDropped(std::function<void()> work);

 private:
  PulseClient() = default;
  static void stateChanged(pa_context* context, void* self);
  static void timedOut(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
  void settle(State state);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_mainloop_api* api_ = nullptr;
  pa_time_event* limit_ = nullptr;
  std::atomic<State> state_{State::connecting};
  std::vector<std::function<void(State)>> settled_;
  std::vector<std::function<void()>> dropped_;
};

}  // namespace VelunorAgent::Linux

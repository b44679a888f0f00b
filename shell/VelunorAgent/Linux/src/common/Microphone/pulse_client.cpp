#include "common/Microphone/pulse_client.hpp"

#include <thread>

namespace VelunorAgent::Linux {

PulseClient::Lock::Lock(const PulseClient& client)
    : loop_(client.loop_), held_(pa_threaded_mainloop_in_thread(client.loop_) == 0) {
  if (held_) pa_threaded_mainloop_lock(loop_);
}

PulseClient::Lock::~Lock() {
  if (held_) pa_threaded_mainloop_unlock(loop_);
}

std::shared_ptr<PulseClient> PulseClient::connect(const std::optional<std::string>& address, int limitMilliseconds) {
  std::shared_ptr<PulseClient> client(new PulseClient);
  client->loop_ = pa_threaded_mainloop_new();
  if (client->loop_ == nullptr) {
    client->state_ = State::unreachable;
    return client;
  }
  pa_threaded_mainloop_set_name(client->loop_, "velunor-audio");
  auto* api = pa_threaded_mainloop_get_api(client->loop_);
  client->api_ = api;
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Velunor");
  pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "app.velunor.Velunor");
  client->context_ = pa_context_new_with_proplist(api, "Velunor", properties);
  pa_proplist_free(properties);
  if (client->context_ == nullptr) {
    client->state_ = State::unreachable;
    return client;
  }
  pa_context_set_state_callback(client->context_, stateChanged, client.get());
  // Never start a server of our own: no server is an answer, not a wait.
  if (pa_context_connect(client->context_, address ? address->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    client->state_ = pa_context_errno(client->context_) == PA_ERR_ACCESS ? State::refused : State::unreachable;
    return client;
  }
  client->limit_ = pa_context_rttime_new(
      client->context_, pa_rtclock_now() + static_cast<pa_usec_t>(limitMilliseconds) * PA_USEC_PER_MSEC, timedOut,
      client.get());
  if (pa_threaded_mainloop_start(client->loop_) < 0) client->state_ = State::unreachable;
  return client;
}

PulseClient::~PulseClient() {
  if (loop_ == nullptr) return;
  const bool inLoop = pa_threaded_mainloop_in_thread(loop_) != 0;
  if (!inLoop) pa_threaded_mainloop_lock(loop_);
  // Nothing of this object is called back from here on.
  if (limit_ != nullptr) api_->time_free(limit_);
  if (context_ != nullptr) pa_context_set_state_callback(context_, nullptr, nullptr);
  auto end = [loop = loop_, context = context_](bool locked) {
    if (!locked) pa_threaded_mainloop_lock(loop);
    if (context != nullptr) {
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
  };
  // The loop cannot stop itself, and its context must outlive the callback
  // that let go of the last owner: another thread ends both.
  if (inLoop) {
    std::thread(end, false).detach();
  } else {
    end(true);
  }
}

void PulseClient::whenSettled(std::function<void(State)> work) {
  if (state() == State::connecting) {
    settled_.push_back(std::move(work));
  } else {
    work(state());
  }
}

void PulseClient::whenDropped(std::function<void()> work) { dropped_.push_back(std::move(work)); }

void PulseClient::stateChanged(pa_context* context, void* self) {
  auto& client = *static_cast<PulseClient*>(self);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      client.settle(State::ready);
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      if (client.state() == State::ready) {
        client.state_ = State::unreachable;
        auto dropped = std::move(client.dropped_);
        for (auto& work : dropped) work();
      } else {
        client.settle(pa_context_errno(context) == PA_ERR_ACCESS ? State::refused : State::unreachable);
      }
      break;
    default:
      break;
  }
}

void PulseClient::timedOut(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self) {
  auto& client = *static_cast<PulseClient*>(self);
  api->time_free(event);
  client.limit_ = nullptr;
  if (client.state() == State::connecting) {
    // A server that does not answer is as good as none.
    pa_context_set_state_callback(client.context_, nullptr, nullptr);
    pa_context_disconnect(client.context_);
    client.settle(State::unreachable);
  }
}

void PulseClient::settle(State state) {
  if (state_.load() != State::connecting) return;
  if (limit_ != nullptr) {
    api_->time_free(limit_);
    limit_ = nullptr;
  }
  state_ = state;
  auto settled = std::move(settled_);
  for (auto& work : settled) work(state);
}

}  // namespace VelunorAgent::Linux

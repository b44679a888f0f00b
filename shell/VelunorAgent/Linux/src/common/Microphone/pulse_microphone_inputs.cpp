#include "VelunorAgent/Linux/common/Microphone/pulse_microphone_inputs.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Microphone/pulse_client.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorAgent::Linux {

// Shared with the connection's callbacks, which hold it weakly; the list
// and the handler are read on the main thread and written on the
// connection's.
struct PulseMicrophoneInputs::State : std::enable_shared_from_this<State> {
  VelunorPlatform::MainQueue* queue = nullptr;
  std::shared_ptr<PulseClient> client;

  std::mutex lock;
  MicrophoneInputList list;
  std::shared_ptr<std::function<void()>> handler;

  // A reading in progress (the connection's thread only): the default
  // source's name, then the sources.
  pa_operation* reading = nullptr;
  bool readAgain = false;
  std::optional<std::string> defaultName;
  std::vector<MicrophoneInput> sources;

  void connected(PulseClient::State state);
  void read();
  void publish(MicrophoneInputList next);
  void cancel();

  static void serverRead(pa_context* context, const pa_server_info* info, void* self);
  static void sourceRead(pa_context* context, const pa_source_info* info, int eol, void* self);
  static void changed(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self);
};

namespace {
void* raw(PulseMicrophoneInputs::State& state) { return &state; }
}  // namespace

void PulseMicrophoneInputs::State::connected(PulseClient::State state) {
  if (state != PulseClient::State::ready) return publish({});
  auto* context = client->context();
  pa_context_set_subscribe_callback(context, changed, raw(*this));
  if (auto* subscribed = pa_context_subscribe(
          context, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
          nullptr, nullptr)) {
    pa_operation_unref(subscribed);
  }
  read();
}

void PulseMicrophoneInputs::State::read() {
  // Events that arrive during a reading are answered by one more reading.
  if (reading != nullptr) {
    readAgain = true;
    return;
  }
  readAgain = false;
  defaultName.reset();
  sources.clear();
  reading = pa_context_get_server_info(client->context(), serverRead, raw(*this));
}

void PulseMicrophoneInputs::State::serverRead(pa_context* context, const pa_server_info* info, void* self) {
  auto& state = *static_cast<State*>(self);
  pa_operation_unref(state.reading);
  if (info != nullptr && info->default_source_name != nullptr) state.defaultName = info->default_source_name;
  state.reading = pa_context_get_source_info_list(context, sourceRead, self);
}

void PulseMicrophoneInputs::State::sourceRead(pa_context*, const pa_source_info* info, int eol, void* self) {
  auto& state = *static_cast<State*>(self);
  if (info != nullptr) {
    if (info->monitor_of_sink != PA_INVALID_INDEX || info->name == nullptr) return;
    auto id = MicrophoneInputID::checked(info->name);
    if (!id) return;
    const char* formFactor = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_FORM_FACTOR);
    state.sources.push_back({std::move(*id), info->description != nullptr ? info->description : info->name,
                             formFactor != nullptr && std::string_view(formFactor) == "internal"});
    return;
  }
  if (eol == 0) return;
  pa_operation_unref(state.reading);
  state.reading = nullptr;
  std::optional<MicrophoneInputID> systemDefault;
  if (state.defaultName) systemDefault = MicrophoneInputID::checked(*state.defaultName);
  state.publish(MicrophoneInputList(std::move(state.sources), std::move(systemDefault)));
  if (state.readAgain) state.read();
}

void PulseMicrophoneInputs::State::changed(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self) {
  static_cast<State*>(self)->read();
}

void PulseMicrophoneInputs::State::publish(MicrophoneInputList next) {
  std::shared_ptr<std::function<void()>> told;
  {
    std::lock_guard hold(lock);
    if (list == next) return;
    list = std::move(next);
    told = handler;
  }
  if (!told) return;
  queue->post([weak = weak_from_this(), told] {
    // Only the handler of the observation that saw the change.
    if (auto self = weak.lock()) {
      std::unique_lock hold(self->lock);
      if (self->handler != told) return;
      hold.unlock();
      (*told)();
    }
  });
}

void PulseMicrophoneInputs::State::cancel() {
  if (!client) return;
  PulseClient::Lock hold(*client);
  if (client->context() != nullptr) pa_context_set_subscribe_callback(client->context(), nullptr, nullptr);
  if (reading != nullptr) {
    pa_operation_cancel(reading);
    pa_operation_unref(reading);
    reading = nullptr;
  }
}

PulseMicrophoneInputs::PulseMicrophoneInputs(PulseServer& server)
    : server_(&server), state_(std::make_shared<State>()) {
  state_->queue = &server.queue();
}

PulseMicrophoneInputs::~PulseMicrophoneInputs() { state_->cancel(); }

MicrophoneInputList PulseMicrophoneInputs::available() {
  follow();
  std::lock_guard hold(state_->lock);
  return state_->list;
}

void PulseMicrophoneInputs::start(std::function<void()> handler) {
  {
    std::lock_guard hold(state_->lock);
    if (state_->handler) return;
    state_->handler = std::make_shared<std::function<void()>>(std::move(handler));
  }
  follow();
}

void PulseMicrophoneInputs::stop() {
  std::lock_guard hold(state_->lock);
  state_->handler = nullptr;
}

// Follows the server's current connection: a new one once the last was
// dropped (the list is empty meanwhile).
void PulseMicrophoneInputs::follow() {
  auto client = server_->client();
  if (client == state_->client) return;
  state_->cancel();
  state_->client = client;
  PulseClient::Lock hold(*client);
  std::weak_ptr<State> weak = state_;
  client->whenDropped([weak] {
    if (auto self = weak.lock()) {
      // The dropped connection ended any reading.
      if (self->reading != nullptr) pa_operation_unref(self->reading);
      self->reading = nullptr;
      self->publish({});
    }
  });
  client->whenSettled([weak](PulseClient::State settled) {
    if (auto self = weak.lock()) self->connected(settled);
  });
}

}  // namespace VelunorAgent::Linux

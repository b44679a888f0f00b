#include "VelunorPlatform/Simulated/audio_system.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>

#include "VelunorShellSupport/stop_process.hpp"

namespace VelunorPlatform::Simulated {

namespace {
constexpr AudioComponent outputComponent = 1;
}  // namespace

// The HAL output unit.
class SimulatedUnit final : public AudioUnit {
 public:
  explicit SimulatedUnit(AudioSystem& system) : system_(&system) {
    std::lock_guard lock(system_->state_);
    system_->units_.insert(this);
  }
  ~SimulatedUnit() override {
    stop();
    // Notified under the lock, as events are: the waiter may destroy the
    // system as soon as it sees the unit gone.
    std::lock_guard lock(system_->state_);
    system_->units_.erase(this);
    system_->unitsChanged_.notify_all();
  }

  OSStatus setProperty(std::uint32_t property, std::uint32_t scope, std::uint32_t element, const void* data,
                       std::uint32_t size) override {
    if (auto failure = injected(property)) return *failure;
    std::lock_guard lock(mutex_);
    switch (property) {
      case AudioUnitProperty::enableIO: {
        if (size != 4) return AudioStatus::badPropertySize;
        std::uint32_t value = 0;
        std::memcpy(&value, data, 4);
        if (scope == AudioUnitProperty::scopeInput && element == 1)
          inputOn_ = value != 0;
        else if (scope == AudioUnitProperty::scopeOutput && element == 0)
          outputOn_ = value != 0;
        else
          return AudioStatus::unitInvalidProperty;
        return 0;
      }
      case AudioUnitProperty::currentDevice: {
        if (size != 4) return AudioStatus::badPropertySize;
        AudioObjectID id = 0;
        std::memcpy(&id, data, 4);
        AudioDevice* device = system_->deviceWithID(id);
        if (device == nullptr) return AudioStatus::badDevice;
        device_ = device;
        return 0;
      }
      case AudioUnitProperty::streamFormat: {
        if (size != sizeof(AudioStreamDescription)) return AudioStatus::badPropertySize;
        if (scope != AudioUnitProperty::scopeOutput || element != 1) return AudioStatus::unitInvalidProperty;
        AudioStreamDescription format;
        std::memcpy(&format, data, sizeof format);
        if (format.formatID != AudioFormat::linearPCM || format.bitsPerChannel != 32) {
          return AudioStatus::unitFormatNotSupported;
        }
        clientFormat_ = format;
        return 0;
      }
      case AudioUnitProperty::setInputCallback: {
        if (size != sizeof(AudioRenderCallback)) return AudioStatus::badPropertySize;
        std::memcpy(&callback_, data, sizeof callback_);
        return 0;
      }
      default:
        return AudioStatus::unitInvalidProperty;
    }
  }

  OSStatus getProperty(std::uint32_t property, std::uint32_t scope, std::uint32_t element, void* data,
                       std::uint32_t& size) override {
    if (auto failure = injected(property)) return *failure;
    std::lock_guard lock(mutex_);
    if (property == AudioUnitProperty::isRunning) {
      if (size < 4 || scope != AudioUnitProperty::scopeGlobal || element != 0) return AudioStatus::badPropertySize;
      const std::uint32_t value = started_ ? 1 : 0;
      std::memcpy(data, &value, 4);
      size = 4;
      return 0;
    }
    if (property == AudioUnitProperty::streamFormat && scope == AudioUnitProperty::scopeInput && element == 1) {
      if (size < sizeof(AudioStreamDescription)) return AudioStatus::badPropertySize;
      if (device_ == nullptr) return AudioStatus::unitUninitialized;
      AudioStreamDescription format;
      {
        std::lock_guard state(system_->state_);
        format.sampleRate = device_->facts_.nominalRate;
      }
      format.formatID = AudioFormat::linearPCM;
      format.formatFlags = AudioFormat::flagIsFloat | AudioFormat::flagIsPacked;
      format.channelsPerFrame = device_->facts_.channels;
      format.bitsPerChannel = 32;
      format.bytesPerFrame = format.bytesPerPacket = 4 * format.channelsPerFrame;
      format.framesPerPacket = 1;
      std::memcpy(data, &format, sizeof format);
      size = sizeof format;
      return 0;
    }
    return AudioStatus::unitInvalidProperty;
  }

  OSStatus addPropertyListener(std::uint32_t property, AudioUnitListener listener, void* context) override {
    std::lock_guard lock(system_->state_);
    listeners_.push_back({property, listener, context});
    return 0;
  }
  OSStatus removePropertyListener(std::uint32_t property, AudioUnitListener listener, void* context) override {
    std::unique_lock lock(system_->state_);
    std::erase_if(listeners_, [&](const Listener& entry) {
      return entry.property == property && entry.listener == listener && entry.context == context;
    });
    system_->awaitDelivery(lock, context);
    return 0;
  }

  OSStatus initialize() override {
    std::lock_guard lock(mutex_);
    if (device_ == nullptr || !clientFormat_) return AudioStatus::unitFormatNotSupported;
    initialized_ = true;
    return 0;
  }
  OSStatus uninitialize() override {
    stop();
    std::lock_guard lock(mutex_);
    initialized_ = false;
    return 0;
  }

  OSStatus start() override {
    AudioDevice* device = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (!initialized_) return AudioStatus::unitUninitialized;
      if (started_) return 0;
      device = device_;
    }
    {
      std::lock_guard state(system_->state_);
      if (auto status = std::exchange(device->nextStart_, std::nullopt)) return *status;
      if (!device->present_) return AudioStatus::badDevice;
      if (device->busy_) return AudioStatus::devicePermissions;
    }
    {
      std::lock_guard io(device->io_);
      device->units_.push_back(this);
    }
    {
      std::lock_guard lock(mutex_);
      started_ = true;
    }
    // Recorded once the listeners' notice is posted, so that whoever waits
    // for the event can wait for the notice too.
    runningChanged();
    system_->record("unit started " + device->facts_.uid);
    return 0;
  }

  // Leaves the device's cycle; a cycle in progress finishes first.
  OSStatus stop() override {
    // Recorded once the listeners' notice is posted: whoever waits for the
    // event may then tear the system down, and nothing of the stop may
    // still be on its way into it.
    if (AudioDevice* device = leaveCycle()) {
      runningChanged();
      system_->record("unit stopped " + device->facts_.uid);
    }
    return 0;
  }

  OSStatus render(std::uint32_t*, const AudioTimeStamp&, std::uint32_t bus, std::uint32_t frames,
                  std::span<AudioBuffer> list) override {
    AudioDevice* device = nullptr;
    std::uint32_t channels = 0;
    {
      std::lock_guard lock(mutex_);
      if (!initialized_ || !clientFormat_) return AudioStatus::unitUninitialized;
      device = device_;
      channels = clientFormat_->channelsPerFrame;
    }
    if (bus != 1 || list.size() != 1) return AudioStatus::unitInvalidPropertyValue;
    std::function<void()> hook;
    std::optional<OSStatus> failure;
    std::uint32_t shortBy = 0;
    {
      std::lock_guard lock(device->render_);
      hook = std::exchange(device->renderHook_, nullptr);
      failure = std::exchange(device->nextRender_, std::nullopt);
      shortBy = std::exchange(device->shortBy_, 0);
    }
    if (hook) hook();
    if (failure) return *failure;
    {
      std::lock_guard state(system_->state_);
      if (device->busy_) return AudioStatus::devicePermissions;
    }
    const std::size_t samples = static_cast<std::size_t>(frames) * channels;
    if (storage_.size() < samples) storage_.resize(samples);
    device->fill(storage_.data(), frames, channels);
    AudioBuffer& buffer = list[0];
    if (buffer.data == nullptr)
      buffer.data = storage_.data();
    else
      std::memcpy(buffer.data, storage_.data(), samples * sizeof(float));
    const auto bytes = static_cast<std::uint32_t>(samples * sizeof(float));
    buffer.byteSize = bytes - std::min(bytes, shortBy);
    return 0;
  }

  // The device's cycle: calls the input callback.
  void cycle(std::uint32_t flagsIn, const AudioTimeStamp& timeStamp, std::uint32_t frames) {
    AudioRenderCallback callback;
    {
      std::lock_guard lock(mutex_);
      callback = callback_;
    }
    if (callback.proc == nullptr) return;
    std::uint32_t flags = flagsIn;
    callback.proc(callback.context, &flags, &timeStamp, 1, frames, nullptr);
  }

  // The unit stops by itself and tells its listeners. The device has taken
  // it out of its cycle, under the cycle lock that it still holds.
  void stopByItself() {
    {
      std::lock_guard lock(mutex_);
      started_ = false;
    }
    runningChanged();
  }

 private:
  struct Listener {
    std::uint32_t property;
    AudioUnitListener listener;
    void* context;
  };

  std::optional<OSStatus> injected(std::uint32_t property) const {
    std::lock_guard lock(system_->state_);
    if (auto found = system_->propertyFailures_.find(property); found != system_->propertyFailures_.end()) {
      return found->second;
    }
    return std::nullopt;
  }
  // Answers the device the unit ran on, or null when it was not started.
  AudioDevice* leaveCycle() {
    AudioDevice* device = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (!started_) return nullptr;
      started_ = false;
      device = device_;
    }
    {
      std::lock_guard io(device->io_);
      std::erase(device->units_, this);
    }
    return device;
  }
  // Tells the running-state listeners, on the notification thread; a unit
  // gone by then tells nobody.
  void runningChanged() {
    AudioSystem* system = system_;
    const SimulatedUnit* self = this;
    system_->notify([system, self] {
      std::vector<Listener> listeners;
      {
        std::lock_guard lock(system->state_);
        if (!system->units_.contains(self)) return;
        listeners = self->listeners_;
      }
      for (const auto& entry : listeners) {
        if (entry.property != AudioUnitProperty::isRunning) continue;
        const auto registered = [&] {
          return system->units_.contains(self) && std::ranges::any_of(self->listeners_, [&](const Listener& now) {
                   return now.listener == entry.listener && now.context == entry.context;
                 });
        };
        system->deliver(entry.context, registered, [&] {
          entry.listener(entry.context, AudioUnitProperty::isRunning, AudioUnitProperty::scopeGlobal, 0);
        });
      }
    });
  }

  friend class AudioSystem;
  friend class AudioDevice;

  AudioSystem* system_;
  mutable std::mutex mutex_;
  AudioDevice* device_ = nullptr;
  bool inputOn_ = false;
  bool outputOn_ = true;
  std::optional<AudioStreamDescription> clientFormat_;
  AudioRenderCallback callback_;
  bool initialized_ = false;
  bool started_ = false;
  std::vector<Listener> listeners_;  // guarded by the system's state mutex
  std::vector<float> storage_;       // the I/O thread's
};

class SimulatedHardware final : public AudioHardware {
 public:
  explicit SimulatedHardware(AudioSystem& system) : system_(&system) {}

  OSStatus translateUIDToDevice(std::string_view uid, AudioObjectID& device) override {
    std::lock_guard lock(system_->state_);
    device = audioObjectUnknown;
    for (const auto& candidate : system_->devices_)
      if (candidate->present_ && candidate->facts_.uid == uid) {
        device = candidate->id_;
        break;
      }
    return 0;
  }
  OSStatus getUInt32(AudioObjectID object, AudioPropertyAddress address, std::uint32_t& value) override {
    std::lock_guard lock(system_->state_);
    AudioDevice* device = presentDevice(object);
    if (device == nullptr) return AudioStatus::badObject;
    if (address.selector != AudioProperty::deviceIsAlive) return AudioStatus::unknownProperty;
    value = device->alive_ ? 1 : 0;
    return 0;
  }
  OSStatus getFloat64(AudioObjectID object, AudioPropertyAddress address, double& value) override {
    std::lock_guard lock(system_->state_);
    AudioDevice* device = presentDevice(object);
    if (device == nullptr) return AudioStatus::badObject;
    if (address.selector != AudioProperty::nominalSampleRate) return AudioStatus::unknownProperty;
    value = device->facts_.nominalRate;
    return 0;
  }
  OSStatus addPropertyListener(AudioObjectID object, AudioPropertyAddress address, AudioObjectListener listener,
                               void* context) override {
    std::lock_guard lock(system_->state_);
    if (system_->deviceWithIDLocked(object) == nullptr) return AudioStatus::badObject;
    system_->objectListeners_.push_back({object, address, listener, context});
    return 0;
  }
  OSStatus removePropertyListener(AudioObjectID object, AudioPropertyAddress address, AudioObjectListener listener,
                                  void* context) override {
    std::unique_lock lock(system_->state_);
    std::erase_if(system_->objectListeners_, [&](const AudioSystem::ObjectListener& entry) {
      return entry.object == object && entry.address == address && entry.listener == listener &&
             entry.context == context;
    });
    system_->awaitDelivery(lock, context);
    return 0;
  }

  std::optional<AudioComponent> findNextComponent(std::optional<AudioComponent> after,
                                                  const AudioComponentDescription& description) override {
    std::lock_guard lock(system_->state_);
    if (!system_->component_ || after) return std::nullopt;
    const bool matches = description.type == AudioComponentKind::output &&
                         description.subtype == AudioComponentKind::halOutput &&
                         description.manufacturer == AudioComponentKind::systemManufacturer;
    if (!matches) return std::nullopt;
    return outputComponent;
  }
  OSStatus newInstance(AudioComponent component, std::unique_ptr<AudioUnit>& instance) override {
    {
      std::lock_guard lock(system_->state_);
      if (auto status = std::exchange(system_->newInstance_, std::nullopt)) {
        instance.reset();
        return *status;
      }
    }
    if (component != outputComponent) return AudioStatus::badObject;
    instance = std::make_unique<SimulatedUnit>(*system_);
    return 0;
  }

  std::uint64_t currentHostTime() const override { return system_->clock_->hostNanoseconds(); }
  std::uint64_t hostTimeToNanos(std::uint64_t hostTime) const override { return hostTime; }

 private:
  AudioDevice* presentDevice(AudioObjectID id) const {
    AudioDevice* device = system_->deviceWithIDLocked(id);
    return device != nullptr && device->present_ ? device : nullptr;
  }
  AudioSystem* system_;
};

// The devices as the sound server's sources, and whether it lets this
// process record. A watcher is called on the main queue after each change.
class SimulatedSources final : public SoundSources {
 public:
  explicit SimulatedSources(AudioSystem& system) : system_(&system) {}

  std::vector<SoundSource> sources() override {
    system_->requireMainThread();
    std::vector<SoundSource> found;
    std::lock_guard lock(system_->state_);
    for (const auto& device : system_->devices_) {
      if (!device->present_) continue;
      found.push_back({device->facts_.uid, device->facts_.name, device->facts_.transport == AudioTransport::builtIn});
    }
    return found;
  }
  std::optional<std::string> defaultSource() override {
    system_->requireMainThread();
    std::lock_guard lock(system_->state_);
    if (!system_->defaultInput_) return std::nullopt;
    for (const auto& device : system_->devices_)
      if (device->present_ && device->facts_.uid == *system_->defaultInput_) return device->facts_.uid;
    return std::nullopt;
  }
  Watch watch(std::function<void()> changed) override {
    std::lock_guard lock(mutex_);
    const Watch made = ++next_;
    watchers_.emplace(made, std::make_shared<std::function<void()>>(std::move(changed)));
    return made;
  }
  void unwatch(Watch watch) override {
    std::lock_guard lock(mutex_);
    watchers_.erase(watch);
  }

  RecordingAccess access() const override {
    std::lock_guard lock(system_->state_);
    return system_->access_;
  }
  void whenAccessSettled(std::move_only_function<void()> then) override {
    {
      std::lock_guard lock(system_->state_);
      if (system_->access_ == RecordingAccess::pending) {
        ++system_->settles_;
        system_->access_ = system_->settlesAs_;
      }
    }
    auto shared = std::make_shared<std::move_only_function<void()>>(std::move(then));
    system_->notify([shared] { (*shared)(); });
  }

  // On the notification thread: each watcher, on the main queue, while it
  // still watches.
  void changed() {
    std::vector<std::pair<Watch, std::shared_ptr<std::function<void()>>>> watching;
    {
      std::lock_guard lock(mutex_);
      watching.assign(watchers_.begin(), watchers_.end());
    }
    for (auto& [watch, call] : watching) {
      system_->queue_->post([this, watch, call] {
        {
          std::lock_guard lock(mutex_);
          if (!watchers_.contains(watch)) return;
        }
        (*call)();
      });
    }
  }

  std::size_t watchers() const {
    std::lock_guard lock(mutex_);
    return watchers_.size();
  }

 private:
  AudioSystem* system_;
  mutable std::mutex mutex_;
  Watch next_ = 0;
  std::map<Watch, std::shared_ptr<std::function<void()>>> watchers_;
};

struct AudioSystem::Layers {
  explicit Layers(AudioSystem& system) : hardware(system), sources(system) {}
  SimulatedHardware hardware;
  SimulatedSources sources;
};

// The device.

AudioDevice::AudioDevice(AudioSystem& system, AudioObjectID id, AudioDeviceFacts facts)
    : system_(&system), id_(id), facts_(std::move(facts)), thread_([this] { loop(); }) {}

AudioDevice::~AudioDevice() {
  {
    std::lock_guard lock(requests_);
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void AudioDevice::play(std::vector<float> interleaved) {
  std::lock_guard lock(render_);
  pcm_ = std::move(interleaved);
  cursor_ = 0;
}

void AudioDevice::runCycles(std::size_t count, std::uint32_t frames) {
  std::unique_lock lock(requests_);
  frames_ = frames;
  requested_ += count;
  const std::size_t target = requested_;
  wake_.notify_all();
  done_.wait(lock, [&] { return completed_ >= target; });
}

void AudioDevice::runInRealTime(bool on, std::uint32_t frames) {
  {
    std::lock_guard lock(requests_);
    realTime_ = on;
    frames_ = frames;
  }
  wake_.notify_all();
}

void AudioDevice::loop() {
  std::unique_lock lock(requests_);
  auto next = std::chrono::steady_clock::now();
  while (true) {
    if (quit_) return;
    if (requested_ > completed_) {
      const auto frames = frames_;
      lock.unlock();
      cycle(frames);
      lock.lock();
      ++completed_;
      done_.notify_all();
      continue;
    }
    if (realTime_) {
      const double rate = facts_.nominalRate > 0 ? facts_.nominalRate : 48000;
      next += std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 * frames_ / rate));
      wake_.wait_until(lock, next, [&] { return quit_ || !realTime_ || requested_ > completed_; });
      if (quit_ || !realTime_ || requested_ > completed_) continue;
      const auto frames = frames_;
      lock.unlock();
      cycle(frames);
      lock.lock();
      continue;
    }
    wake_.wait(lock, [&] { return quit_ || realTime_ || requested_ > completed_; });
    next = std::chrono::steady_clock::now();
  }
}

void AudioDevice::cycle(std::uint32_t frames) {
  {
    std::lock_guard state(system_->state_);
    if (!present_ || !alive_) return;
  }
  AudioTimeStamp stamp;
  stamp.hostTime = system_->clock_->hostNanoseconds();
  {
    std::lock_guard lock(render_);
    stamp.flags = omitHostTime_ ? 0 : audioTimeStampHostTimeValid;
    stamp.sampleTime = static_cast<double>(cursor_);
  }
  std::lock_guard io(io_);
  for (SimulatedUnit* unit : units_) unit->cycle(0, stamp, frames);
}

void AudioDevice::fill(float* out, std::uint32_t frames, std::uint32_t channels) {
  std::lock_guard lock(render_);
  const std::size_t count = static_cast<std::size_t>(frames) * channels;
  if (pcm_.empty()) {
    std::fill(out, out + count, 0.0f);
    return;
  }
  std::size_t at = cursor_ % pcm_.size();
  for (std::size_t done = 0; done < count;) {
    const std::size_t run = std::min(count - done, pcm_.size() - at);
    std::memcpy(out + done, pcm_.data() + at, run * sizeof(float));
    done += run;
    at = 0;
  }
  cursor_ += count;
}

void AudioDevice::unplug() {
  {
    std::lock_guard state(system_->state_);
    present_ = false;
    alive_ = false;
  }
  system_->notifyProperty(id_, AudioProperty::deviceIsAlive);
  system_->sourcesChanged();
}

void AudioDevice::setAlive(bool alive) {
  {
    std::lock_guard state(system_->state_);
    alive_ = alive;
  }
  system_->notifyProperty(id_, AudioProperty::deviceIsAlive);
}

void AudioDevice::setNominalRate(double rate) {
  {
    std::lock_guard state(system_->state_);
    facts_.nominalRate = rate;
  }
  system_->notifyProperty(id_, AudioProperty::nominalSampleRate);
}

void AudioDevice::stopUnitsUnexpectedly() {
  std::lock_guard io(io_);
  for (SimulatedUnit* unit : units_) {
    unit->stopByItself();
    system_->record("unit stopped " + facts_.uid);
  }
  units_.clear();
}

void AudioDevice::failNextStart(OSStatus status) {
  std::lock_guard state(system_->state_);
  nextStart_ = status;
}

void AudioDevice::failNextRender(OSStatus status) {
  std::lock_guard lock(render_);
  nextRender_ = status;
}

void AudioDevice::shortenNextRender(std::uint32_t bytes) {
  std::lock_guard lock(render_);
  shortBy_ = bytes;
}

void AudioDevice::omitHostTime(bool omit) {
  std::lock_guard lock(render_);
  omitHostTime_ = omit;
}

void AudioDevice::setBusyElsewhere(bool busy) {
  std::lock_guard state(system_->state_);
  busy_ = busy;
}

void AudioDevice::duringNextRender(std::function<void()> hook) {
  std::lock_guard lock(render_);
  renderHook_ = std::move(hook);
}

std::size_t AudioDevice::startedUnits() const {
  std::lock_guard io(io_);
  return units_.size();
}

std::size_t AudioDevice::cyclesRun() const {
  std::lock_guard lock(requests_);
  return completed_;
}

// The system.

AudioSystem::AudioSystem(MainQueue& queue, const HostClock& clock)
    : queue_(&queue), clock_(&clock), layers_(std::make_unique<Layers>(*this)), notifier_([this] { notifyLoop(); }) {}

AudioSystem::~AudioSystem() {
  {
    std::lock_guard lock(notices_);
    stopping_ = true;
  }
  noticeReady_.notify_all();
  notifier_.join();
  devices_.clear();
}

AudioDevice& AudioSystem::addDevice(AudioDeviceFacts facts) {
  AudioDevice* added = nullptr;
  {
    std::lock_guard lock(state_);
    const auto id = static_cast<AudioObjectID>(100 + devices_.size());
    devices_.push_back(std::make_unique<AudioDevice>(*this, id, std::move(facts)));
    added = devices_.back().get();
  }
  sourcesChanged();
  return *added;
}

void AudioSystem::setDefaultInput(std::optional<std::string> uid) {
  {
    std::lock_guard lock(state_);
    defaultInput_ = std::move(uid);
  }
  sourcesChanged();
}

AudioHardware& AudioSystem::hardware() { return layers_->hardware; }
SoundSources& AudioSystem::sources() { return layers_->sources; }

void AudioSystem::removeOutputComponent() {
  std::lock_guard lock(state_);
  component_ = false;
}

void AudioSystem::failNewInstance(OSStatus status) {
  std::lock_guard lock(state_);
  newInstance_ = status;
}

void AudioSystem::failUnitProperty(std::uint32_t property, OSStatus status) {
  std::lock_guard lock(state_);
  propertyFailures_[property] = status;
}

void AudioSystem::setAccess(RecordingAccess access) {
  std::lock_guard lock(state_);
  access_ = access;
}

void AudioSystem::settleAccessAs(RecordingAccess access) {
  std::lock_guard lock(state_);
  settlesAs_ = access;
}

std::size_t AudioSystem::settledAccesses() const {
  std::lock_guard lock(state_);
  return settles_;
}

std::size_t AudioSystem::liveUnits() const {
  std::lock_guard lock(state_);
  return units_.size();
}

void AudioSystem::waitForLiveUnits(std::size_t count) const {
  std::unique_lock lock(state_);
  unitsChanged_.wait(lock, [&] { return units_.size() <= count; });
}

std::size_t AudioSystem::sourceWatchers() const { return layers_->sources.watchers(); }

void AudioSystem::drainNotifications() {
  std::promise<void> drained;
  notify([&] { drained.set_value(); });
  drained.get_future().wait();
}

std::vector<std::string> AudioSystem::events() const {
  std::lock_guard lock(events_);
  return log_;
}

void AudioSystem::waitForEvents(std::size_t count) const {
  std::unique_lock lock(events_);
  eventAdded_.wait(lock, [&] { return log_.size() >= count; });
}

// Notified under the lock: a waiter that sees the event may destroy the
// system, condition variable and all, as soon as the lock is free.
void AudioSystem::record(std::string event) {
  std::lock_guard lock(events_);
  log_.push_back(std::move(event));
  eventAdded_.notify_all();
}

void AudioSystem::notify(std::function<void()> work) {
  {
    std::lock_guard lock(notices_);
    pending_.push_back(std::move(work));
  }
  noticeReady_.notify_one();
}

void AudioSystem::notifyProperty(AudioObjectID device, std::uint32_t selector) {
  notify([this, device, selector] {
    std::vector<ObjectListener> listeners;
    {
      std::lock_guard lock(state_);
      for (const auto& entry : objectListeners_)
        if (entry.object == device && entry.address.selector == selector) listeners.push_back(entry);
    }
    for (const auto& entry : listeners) {
      const auto registered = [&] {
        return std::ranges::any_of(objectListeners_, [&](const ObjectListener& now) {
          return now.object == entry.object && now.address == entry.address && now.listener == entry.listener &&
                 now.context == entry.context;
        });
      };
      deliver(entry.context, registered, [&] {
        const AudioPropertyAddress address = entry.address;
        entry.listener(device, std::span<const AudioPropertyAddress>(&address, 1), entry.context);
      });
    }
  });
}

void AudioSystem::deliver(const void* context, const std::function<bool()>& registered,
                          const std::function<void()>& call) {
  {
    std::lock_guard lock(state_);
    if (!registered()) return;
    delivering_ = context;
  }
  call();
  {
    std::lock_guard lock(state_);
    delivering_ = nullptr;
  }
  delivered_.notify_all();
}

void AudioSystem::awaitDelivery(std::unique_lock<std::mutex>& lock, const void* context) {
  if (std::this_thread::get_id() == notifier_.get_id()) return;
  delivered_.wait(lock, [&] { return delivering_ != context; });
}

void AudioSystem::sourcesChanged() {
  notify([this] { layers_->sources.changed(); });
}

void AudioSystem::notifyLoop() {
  std::unique_lock lock(notices_);
  while (true) {
    noticeReady_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
    if (pending_.empty()) return;
    auto work = std::move(pending_.front());
    pending_.pop_front();
    lock.unlock();
    work();
    lock.lock();
  }
}

AudioDevice* AudioSystem::deviceWithID(AudioObjectID id) const {
  std::lock_guard lock(state_);
  return deviceWithIDLocked(id);
}

AudioDevice* AudioSystem::deviceWithIDLocked(AudioObjectID id) const {
  for (const auto& device : devices_)
    if (device->id_ == id) return device.get();
  return nullptr;
}

void AudioSystem::requireMainThread() const {
  if (!queue_->isMain()) VelunorShellSupport::stopProcess("the capture device list is read off the main thread");
}

}  // namespace VelunorPlatform::Simulated

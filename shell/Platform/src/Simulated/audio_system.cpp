#include "VelunorPlatform/Simulated/audio_system.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>

#include "VelunorShellSupport/stop_process.hpp"

namespace VelunorPlatform::Simulated {

namespace {

// The format a server records a device at: its rate when that is a whole
// number of hertz a stream can carry, else none.
std::optional<RecordFormat> recordFormat(double rate, std::uint32_t channels) {
  if (!std::isfinite(rate) || rate != std::round(rate) || rate < 1 ||
      rate > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  return RecordFormat{static_cast<std::int64_t>(rate), channels};
}

}  // namespace

// One record stream on one device. Every call into its sink is made with
// the stream's lock held, so a stop, which detaches the sink under it,
// waits for a call in progress and nothing reaches the sink after it.
class SimulatedStream final : public std::enable_shared_from_this<SimulatedStream> {
 public:
  SimulatedStream(AudioSystem& system, AudioDevice& device, std::shared_ptr<RecordSink> sink)
      : system_(&system), device_(&device), sink_(std::move(sink)) {
    std::lock_guard state(system_->state_);
    system_->streams_.insert(this);
  }
  ~SimulatedStream() {
    stop();
    // Notified under the lock, as events are: the waiter may destroy the
    // system as soon as it sees the stream gone.
    std::lock_guard state(system_->state_);
    system_->streams_.erase(this);
    system_->streamsChanged_.notify_all();
  }
  SimulatedStream(const SimulatedStream&) = delete;
  SimulatedStream& operator=(const SimulatedStream&) = delete;

  // On the notification thread: the server's start, which may refuse.
  void start() {
    std::lock_guard hold(lock_);
    if (std::exchange(begun_, true)) return;
    if (const auto refused = admit()) {
      if (sink_) endLocked(*refused);
      return;
    }
    joinCycle();
    if (sink_) sink_->started(format_);
  }

  // The owner's stop: out of the device's cycle, the sink detached. The
  // server takes requests in order: a start it had not taken yet is taken
  // first, without a word to the sink.
  void stop() {
    std::shared_ptr<RecordSink> detached;
    std::lock_guard hold(lock_);
    detached = std::move(sink_);
    if (!std::exchange(begun_, true) && !admit()) joinCycle();
    leaveCycle();
    if (std::exchange(started_, false)) system_->record("stream stopped " + device_->facts_.uid);
  }

  // Any thread but the I/O thread's cycle: the stream ends by itself.
  void end(const RecordEnding& ending) {
    std::lock_guard hold(lock_);
    if (sink_) endLocked(ending);
  }

  // The ending a running stream at this rate meets, if any.
  bool formatDiffers(double rate) const {
    std::lock_guard hold(lock_);
    return started_ && recordFormat(rate, static_cast<std::uint32_t>(format_.channels)) != format_;
  }
  bool running() const {
    std::lock_guard hold(lock_);
    return started_ && sink_ != nullptr;
  }

  // One cycle's stretch, on the device's I/O thread.
  void read(std::uint32_t frames, std::optional<std::chrono::nanoseconds> presented) {
    std::lock_guard hold(lock_);
    if (!sink_ || !started_) return;
    std::function<void()> hook;
    std::optional<RecordEnding> failure;
    std::size_t shortBy = 0;
    {
      std::lock_guard render(device_->render_);
      hook = std::exchange(device_->readHook_, nullptr);
      failure = std::exchange(device_->nextRead_, std::nullopt);
      shortBy = std::exchange(device_->shortBy_, 0);
    }
    if (hook) hook();
    if (failure) return endLocked(*failure);
    {
      std::lock_guard state(system_->state_);
      if (device_->busy_) return endLocked({RecordEnd::unavailable});
    }
    const auto channels = static_cast<std::uint32_t>(format_.channels);
    const std::size_t samples = static_cast<std::size_t>(frames) * channels;
    if (storage_.size() < samples) storage_.resize(samples);
    device_->fill(storage_.data(), frames, channels);
    sink_->frames({frames, std::span<const float>(storage_.data(), samples - std::min(samples, shortBy)), presented});
  }

 private:
  // The server's judgement of a start: the ending that refuses it, or
  // none, with the format taken.
  std::optional<RecordEnding> admit() {
    std::lock_guard state(system_->state_);
    const auto format = recordFormat(device_->facts_.nominalRate, device_->facts_.channels);
    if (auto injected = std::exchange(device_->nextStart_, std::nullopt)) return injected;
    if (!device_->present_ || !device_->alive_) return RecordEnding{RecordEnd::sourceGone};
    if (device_->busy_) return RecordEnding{RecordEnd::unavailable};
    if (!format) return RecordEnding{RecordEnd::unsupportedFormat};
    format_ = *format;
    return std::nullopt;
  }
  // Recorded as started before the sink hears it, so that whoever waits for
  // the sink finds the event.
  void joinCycle() {
    started_ = true;
    {
      std::lock_guard io(device_->io_);
      device_->streams_.push_back(weak_from_this());
    }
    system_->record("stream started " + device_->facts_.uid);
  }
  void endLocked(const RecordEnding& ending) {
    const auto sink = std::move(sink_);
    sink->ended(ending);
  }
  void leaveCycle() {
    std::lock_guard io(device_->io_);
    std::erase_if(device_->streams_, [&](const std::weak_ptr<SimulatedStream>& entry) {
      const auto stream = entry.lock();
      return !stream || stream.get() == this;
    });
  }

  AudioSystem* system_;
  AudioDevice* device_;
  mutable std::mutex lock_;
  std::shared_ptr<RecordSink> sink_;
  RecordFormat format_;
  // Whether the server took the start, and whether it let it run.
  bool begun_ = false;
  bool started_ = false;
  std::vector<float> storage_;  // the I/O thread's
};

namespace {

// The owner's hold on a stream: letting it go stops it.
class StreamHandle final : public RecordStream {
 public:
  explicit StreamHandle(std::shared_ptr<SimulatedStream> stream) : stream_(std::move(stream)) {}
  ~StreamHandle() override { stream_->stop(); }
  void stop() override { stream_->stop(); }

 private:
  std::shared_ptr<SimulatedStream> stream_;
};

}  // namespace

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
      // No server is looked for again, as a pending one is waited for.
      if (system_->access_ == RecordingAccess::pending || system_->access_ == RecordingAccess::noServer) {
        ++system_->settles_;
        system_->access_ = system_->settlesAs_;
      }
    }
    auto shared = std::make_shared<std::move_only_function<void()>>(std::move(then));
    system_->notify([shared] { (*shared)(); });
  }

  // A device that is not there, or cannot record, is known at once; the
  // rest of the start is the server's, on the notification thread.
  std::expected<std::unique_ptr<RecordStream>, RecordEnding> record(const std::string& source,
                                                                    std::shared_ptr<RecordSink> sink) override {
    AudioDevice* device = nullptr;
    {
      std::lock_guard lock(system_->state_);
      for (const auto& candidate : system_->devices_)
        if (candidate->present_ && candidate->facts_.uid == source) device = candidate.get();
      if (device == nullptr || !device->alive_) return std::unexpected(RecordEnding{RecordEnd::sourceGone});
    }
    auto stream = std::make_shared<SimulatedStream>(*system_, *device, std::move(sink));
    system_->notify([weak = std::weak_ptr(stream)] {
      if (const auto started = weak.lock()) started->start();
    });
    return std::make_unique<StreamHandle>(std::move(stream));
  }
  std::chrono::nanoseconds now() const override { return hostTime(*system_->clock_); }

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
  explicit Layers(AudioSystem& system) : sources(system) {}
  SimulatedSources sources;
};

// The device.

AudioDevice::AudioDevice(AudioSystem& system, AudioDeviceFacts facts)
    : system_(&system), facts_(std::move(facts)), thread_([this] { loop(); }) {}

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

std::vector<std::shared_ptr<SimulatedStream>> AudioDevice::streams() const {
  std::vector<std::shared_ptr<SimulatedStream>> found;
  std::lock_guard io(io_);
  for (const auto& entry : streams_)
    if (auto stream = entry.lock()) found.push_back(std::move(stream));
  return found;
}

// The streams are read outside the cycle's lock: a stream let go during
// its read is destroyed here, and its stop takes that lock.
void AudioDevice::cycle(std::uint32_t frames) {
  {
    std::lock_guard state(system_->state_);
    if (!present_ || !alive_) return;
  }
  std::optional<std::chrono::nanoseconds> presented = hostTime(*system_->clock_);
  {
    std::lock_guard lock(render_);
    if (omitTimes_) presented.reset();
  }
  for (const auto& stream : streams()) stream->read(frames, presented);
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

void AudioDevice::endStreams(RecordEnding ending, std::function<bool(const SimulatedStream&)> which) {
  system_->notify([this, ending, which = std::move(which)] {
    for (const auto& stream : streams())
      if (!which || which(*stream)) stream->end(ending);
  });
}

void AudioDevice::unplug() {
  {
    std::lock_guard state(system_->state_);
    present_ = false;
    alive_ = false;
  }
  endStreams({RecordEnd::sourceGone});
  system_->sourcesChanged();
}

void AudioDevice::setAlive(bool alive) {
  {
    std::lock_guard state(system_->state_);
    alive_ = alive;
  }
  if (!alive) endStreams({RecordEnd::sourceGone});
}

void AudioDevice::setNominalRate(double rate) {
  {
    std::lock_guard state(system_->state_);
    facts_.nominalRate = rate;
  }
  endStreams({RecordEnd::unsupportedFormat},
             [rate](const SimulatedStream& stream) { return stream.formatDiffers(rate); });
}

void AudioDevice::endStreamsUnexpectedly() { endStreams({RecordEnd::sourceGone}); }

void AudioDevice::failNextStart(RecordEnding ending) {
  std::lock_guard state(system_->state_);
  nextStart_ = ending;
}

void AudioDevice::failNextRead(RecordEnding ending) {
  std::lock_guard lock(render_);
  nextRead_ = ending;
}

void AudioDevice::shortenNextRead(std::size_t samples) {
  std::lock_guard lock(render_);
  shortBy_ = samples;
}

void AudioDevice::omitTimes(bool omit) {
  std::lock_guard lock(render_);
  omitTimes_ = omit;
}

void AudioDevice::setBusyElsewhere(bool busy) {
  std::lock_guard state(system_->state_);
  busy_ = busy;
}

void AudioDevice::duringNextRead(std::function<void()> hook) {
  std::lock_guard lock(render_);
  readHook_ = std::move(hook);
}

std::size_t AudioDevice::startedStreams() const {
  std::size_t running = 0;
  for (const auto& stream : streams())
    if (stream->running()) ++running;
  return running;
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
    devices_.push_back(std::make_unique<AudioDevice>(*this, std::move(facts)));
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

SoundSources& AudioSystem::sources() { return layers_->sources; }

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

std::size_t AudioSystem::liveStreams() const {
  std::lock_guard lock(state_);
  return streams_.size();
}

void AudioSystem::waitForLiveStreams(std::size_t count) const {
  std::unique_lock lock(state_);
  streamsChanged_.wait(lock, [&] { return streams_.size() <= count; });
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

void AudioSystem::requireMainThread() const {
  if (!queue_->isMain()) VelunorShellSupport::stopProcess("the capture device list is read off the main thread");
}

}  // namespace VelunorPlatform::Simulated

#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "VelunorPlatform/Audio/audio_hardware.hpp"
#include "VelunorPlatform/Audio/sound_sources.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPlatform::Simulated {

class AudioSystem;
class SimulatedUnit;

// How a simulated device is connected.
namespace AudioTransport {
inline constexpr std::uint32_t builtIn = fourCharCode("bltn");
inline constexpr std::uint32_t usb = fourCharCode("usb ");
inline constexpr std::uint32_t bluetooth = fourCharCode("blue");
}  // namespace AudioTransport

// The facts a simulated audio device starts with.
struct AudioDeviceFacts {
  std::string uid;
  std::string name;
  std::uint32_t transport = AudioTransport::usb;
  double nominalRate = 48000;
  std::uint32_t channels = 1;
};

// A simulated input device. It plays PCM from its own I/O thread: each
// cycle renders every started output unit bound to it. Tests run a counted number of
// cycles and wait for them; the demo lets it run in real time.
class AudioDevice {
 public:
  AudioDevice(AudioSystem& system, AudioObjectID id, AudioDeviceFacts facts);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  AudioObjectID id() const noexcept { return id_; }
  const AudioDeviceFacts& facts() const noexcept { return facts_; }

  // The interleaved samples the device plays, looped; silence when empty.
  void play(std::vector<float> interleaved);
  // Runs that many cycles of `frames` frames on the I/O thread and returns
  // once they are done.
  void runCycles(std::size_t count, std::uint32_t frames = 480);
  // Runs a cycle every `frames` frames' worth of real time until turned off.
  void runInRealTime(bool on, std::uint32_t frames = 480);

  // Injections. The device goes away: it is no longer found, reads of its
  // properties fail, and its listeners and capture observers are told.
  void unplug();
  // The device is there but not alive.
  void setAlive(bool alive);
  void setNominalRate(double rate);
  // Every started unit on the device stops although nobody stopped it.
  void stopUnitsUnexpectedly();
  // The next unit start on the device answers the status.
  void failNextStart(OSStatus status);
  // The next render answers the status.
  void failNextRender(OSStatus status);
  // The next render delivers that many bytes fewer than it should.
  void shortenNextRender(std::uint32_t bytes);
  // Time stamps of later cycles carry no host time.
  void omitHostTime(bool omit);
  // Another application holds the device: a unit's start is refused, and a
  // started unit's renders fail, while it is held.
  void setBusyElsewhere(bool busy);
  // Runs on the I/O thread inside the next render, before it answers.
  void duringNextRender(std::function<void()> hook);

  std::size_t startedUnits() const;
  std::size_t cyclesRun() const;

 private:
  friend class AudioSystem;
  friend class SimulatedUnit;
  friend class SimulatedHardware;
  friend class SimulatedSources;

  void loop();
  void cycle(std::uint32_t frames);
  // Fills `out` with `frames` frames of `channels` channels and advances.
  void fill(float* out, std::uint32_t frames, std::uint32_t channels);

  AudioSystem* system_;
  AudioObjectID id_;
  AudioDeviceFacts facts_;

  // Guarded by the system's state mutex.
  bool present_ = true;
  bool alive_ = true;
  bool busy_ = false;
  std::optional<OSStatus> nextStart_;

  // Guarded by io_, which a cycle holds throughout: the started units.
  mutable std::mutex io_;
  std::vector<SimulatedUnit*> units_;
  // Guarded by render_: what a render reads.
  mutable std::mutex render_;
  std::vector<float> pcm_;
  std::size_t cursor_ = 0;
  std::optional<OSStatus> nextRender_;
  std::uint32_t shortBy_ = 0;
  bool omitHostTime_ = false;
  std::function<void()> renderHook_;

  // The I/O thread's requests.
  mutable std::mutex requests_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::size_t requested_ = 0;
  std::size_t completed_ = 0;
  std::uint32_t frames_ = 480;
  bool realTime_ = false;
  bool quit_ = false;
  std::thread thread_;
};

// The simulated audio system: devices, the hardware layer with the output
// unit component, and the devices as the sound server's sources with its
// answer to whether this process may record. Property listeners run on the
// system's own notification thread; the sources' watchers on the main
// queue.
class AudioSystem {
 public:
  AudioSystem(MainQueue& queue, const HostClock& clock);
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // A connected device, announced to the connection observers.
  AudioDevice& addDevice(AudioDeviceFacts facts);
  // The system's default input, by UID.
  void setDefaultInput(std::optional<std::string> uid);

  AudioHardware& hardware();
  SoundSources& sources();

  // Injections of the hardware layer.
  void removeOutputComponent();
  void failNewInstance(OSStatus status);
  void failUnitProperty(std::uint32_t property, OSStatus status);
  // Whether the server lets this process record, what a pending answer
  // settles as once it is waited for, and how many times one was.
  void setAccess(RecordingAccess access);
  void settleAccessAs(RecordingAccess access);
  std::size_t settledAccesses() const;

  // Returns once every notification posted so far was delivered.
  void drainNotifications();
  // What the units did, in order: "unit started <uid>", "unit stopped
  // <uid>".
  std::vector<std::string> events() const;
  // Returns once that many events happened.
  void waitForEvents(std::size_t count) const;
  // The units created and not yet destroyed, and the capture observers.
  std::size_t liveUnits() const;
  // Returns once only that many units are left: a closed unit is disposed of
  // on its capture's own queue after it stopped.
  void waitForLiveUnits(std::size_t count) const;
  std::size_t sourceWatchers() const;

 private:
  friend class AudioDevice;
  friend class SimulatedUnit;
  friend class SimulatedHardware;
  friend class SimulatedSources;
  struct Layers;

  // Runs the work on the notification thread, after earlier notifications.
  void notify(std::function<void()> work);
  void notifyProperty(AudioObjectID device, std::uint32_t selector);
  // Tells the sources' watchers, on the notification thread.
  void sourcesChanged();
  void notifyLoop();
  // Calls a listener while it is still registered. Removing a listener
  // waits for its call in progress, unless the notification thread itself
  // removes it, so that once removal returns the context is free.
  void deliver(const void* context, const std::function<bool()>& registered, const std::function<void()>& call);
  void awaitDelivery(std::unique_lock<std::mutex>& lock, const void* context);
  void record(std::string event);
  AudioDevice* deviceWithID(AudioObjectID id) const;
  AudioDevice* deviceWithIDLocked(AudioObjectID id) const;
  void requireMainThread() const;

  MainQueue* queue_;
  const HostClock* clock_;

  mutable std::mutex state_;
  mutable std::condition_variable unitsChanged_;
  std::vector<std::unique_ptr<AudioDevice>> devices_;
  std::optional<std::string> defaultInput_;
  bool component_ = true;
  std::optional<OSStatus> newInstance_;
  std::map<std::uint32_t, OSStatus> propertyFailures_;
  RecordingAccess access_ = RecordingAccess::pending;
  RecordingAccess settlesAs_ = RecordingAccess::allowed;
  std::size_t settles_ = 0;
  std::set<const SimulatedUnit*> units_;
  struct ObjectListener {
    AudioObjectID object;
    AudioPropertyAddress address;
    AudioObjectListener listener;
    void* context;
  };
  std::vector<ObjectListener> objectListeners_;
  const void* delivering_ = nullptr;
  std::condition_variable delivered_;

  mutable std::mutex events_;
  mutable std::condition_variable eventAdded_;
  std::vector<std::string> log_;

  std::mutex notices_;
  std::condition_variable noticeReady_;
  std::deque<std::function<void()>> pending_;
  bool stopping_ = false;
  std::unique_ptr<Layers> layers_;
  std::thread notifier_;
};

}  // namespace VelunorPlatform::Simulated

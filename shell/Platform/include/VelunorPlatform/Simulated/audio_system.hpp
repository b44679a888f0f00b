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

#include "VelunorPlatform/Audio/record_stream.hpp"
#include "VelunorPlatform/Audio/sound_sources.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPlatform::Simulated {

class AudioSystem;
class SimulatedStream;

// How a simulated device is connected.
enum class AudioTransport : std::uint8_t { builtIn, usb, bluetooth };

// The facts a simulated audio device starts with.
struct AudioDeviceFacts {
  std::string uid;
  std::string name;
  AudioTransport transport = AudioTransport::usb;
  double nominalRate = 48000;
  std::uint32_t channels = 1;
};

// A simulated input device, the sound server's source of that name. It
// plays PCM from its own I/O thread: each cycle reads a stretch into every
// record stream started on it. Tests run a counted number of cycles and
// wait for them; the demo lets it run in real time.
class AudioDevice {
 public:
  AudioDevice(AudioSystem& system, AudioDeviceFacts facts);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  const AudioDeviceFacts& facts() const noexcept { return facts_; }

  // The interleaved samples the device plays, looped; silence when empty.
  void play(std::vector<float> interleaved);
  // Runs that many cycles of `frames` frames on the I/O thread and returns
  // once they are done.
  void runCycles(std::size_t count, std::uint32_t frames = 480);
  // Runs a cycle every `frames` frames' worth of real time until turned off.
  void runInRealTime(bool on, std::uint32_t frames = 480);

  // Injections. The device goes away: it is no longer a source, a stream
  // cannot be made on it, its streams end as a source gone and the
  // sources' watchers are told.
  void unplug();
  // The device is there but cannot record: the same for its streams.
  void setAlive(bool alive);
  // A stream started at another rate ends as an unsupported format.
  void setNominalRate(double rate);
  // The server ends every stream on the device although nobody stopped it.
  void endStreamsUnexpectedly();
  // The next start on the device ends its stream with the ending.
  void failNextStart(RecordEnding ending);
  // The next read ends its stream with the ending.
  void failNextRead(RecordEnding ending);
  // The next read hands over that many samples fewer than it says.
  void shortenNextRead(std::size_t samples);
  // Later stretches carry no presentation time.
  void omitTimes(bool omit);
  // Another program holds the device: a start is refused, and a started
  // stream's reads end it, while it is held.
  void setBusyElsewhere(bool busy);
  // Runs on the I/O thread inside the next read, before it hands over.
  void duringNextRead(std::function<void()> hook);

  // The streams started on the device and not stopped or ended since.
  std::size_t startedStreams() const;
  std::size_t cyclesRun() const;

 private:
  friend class AudioSystem;
  friend class SimulatedStream;
  friend class SimulatedSources;

  void loop();
  void cycle(std::uint32_t frames);
  // Fills `out` with `frames` frames of `channels` channels and advances.
  void fill(float* out, std::uint32_t frames, std::uint32_t channels);
  // Ends, on the notification thread, every stream the test says should.
  void endStreams(RecordEnding ending, std::function<bool(const SimulatedStream&)> which = {});
  std::vector<std::shared_ptr<SimulatedStream>> streams() const;

  AudioSystem* system_;
  AudioDeviceFacts facts_;

  // Guarded by the system's state mutex.
  bool present_ = true;
  bool alive_ = true;
  bool busy_ = false;
  std::optional<RecordEnding> nextStart_;

  // Guarded by io_: the streams started on the device.
  mutable std::mutex io_;
  std::vector<std::weak_ptr<SimulatedStream>> streams_;
  // Guarded by render_: what a read takes.
  mutable std::mutex render_;
  std::vector<float> pcm_;
  std::size_t cursor_ = 0;
  std::optional<RecordEnding> nextRead_;
  std::size_t shortBy_ = 0;
  bool omitTimes_ = false;
  std::function<void()> readHook_;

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

// The simulated sound server: its devices as sources, with its default
// source and its answer to whether this process may record, and their
// record streams. A stream starts, and an injected change ends streams, on
// the system's own notification thread; the sources' watchers run on the
// main queue.
class AudioSystem {
 public:
  AudioSystem(MainQueue& queue, const HostClock& clock);
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // A connected device, announced to the sources' watchers.
  AudioDevice& addDevice(AudioDeviceFacts facts);
  // The server's default source, by name.
  void setDefaultInput(std::optional<std::string> uid);

  SoundSources& sources();

  // Whether the server lets this process record, what a pending answer
  // (or a server looked for again) settles as once it is waited for, and
  // how many times one was.
  void setAccess(RecordingAccess access);
  void settleAccessAs(RecordingAccess access);
  std::size_t settledAccesses() const;

  // Returns once every notification posted so far was delivered.
  void drainNotifications();
  // What the streams did, in order: "stream started <uid>" and, once its
  // owner stopped a started stream, "stream stopped <uid>".
  std::vector<std::string> events() const;
  // Returns once that many events happened.
  void waitForEvents(std::size_t count) const;
  // The streams made and not yet destroyed.
  std::size_t liveStreams() const;
  // Returns once only that many streams are left: a closed capture lets
  // its stream go on its own queue after it stopped.
  void waitForLiveStreams(std::size_t count) const;
  std::size_t sourceWatchers() const;

 private:
  friend class AudioDevice;
  friend class SimulatedStream;
  friend class SimulatedSources;
  struct Layers;

  // Runs the work on the notification thread, after earlier notifications.
  void notify(std::function<void()> work);
  // Tells the sources' watchers, on the notification thread.
  void sourcesChanged();
  void notifyLoop();
  void record(std::string event);
  void requireMainThread() const;

  MainQueue* queue_;
  const HostClock* clock_;

  mutable std::mutex state_;
  mutable std::condition_variable streamsChanged_;
  std::vector<std::unique_ptr<AudioDevice>> devices_;
  std::optional<std::string> defaultInput_;
  RecordingAccess access_ = RecordingAccess::pending;
  RecordingAccess settlesAs_ = RecordingAccess::allowed;
  std::size_t settles_ = 0;
  std::set<const SimulatedStream*> streams_;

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

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "common/Microphone/float_frames.hpp"
#include "common/Microphone/pulse_client.hpp"
#include "VelunorAgent/LevelMeter/backend_level_meter.hpp"
#include "VelunorAgent/Capture/record_capture_backend.hpp"
#include "VelunorAgent/Linux/common/Microphone/pulse_microphone_inputs.hpp"
#include "VelunorAgent/Linux/common/Microphone/pulse_microphone_permission.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "desktop.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

using VelunorPlatform::MainQueue;
using VelunorPlatform::Linux::tests::desktop;
namespace testing = VelunorPlatform::Linux::testing;
using Session = testing::DesktopSession;

MicrophoneInputID inputID(std::string_view name) { return *MicrophoneInputID::checked(name); }

AudioCaptureFailure inputFailure(MicrophoneInputFailure failure) {
  return AudioCaptureFailure{AudioCaptureFailure::input{std::move(failure)}};
}

// A failure in a test's message: its case and, for an input's, the input
// failure's case and code.
std::string describe(const std::optional<AudioCaptureFailure>& failure) {
  if (!failure) return "no failure";
  std::string text = "capture failure " + std::to_string(failure->value.index());
  if (const auto* input = std::get_if<AudioCaptureFailure::input>(&failure->value)) {
    text += ", input failure " + std::to_string(input->failure.value.index());
    if (const auto* failed = std::get_if<MicrophoneInputFailure::captureFailed>(&input->failure.value))
      text += " code " + std::to_string(failed->code);
  }
  return text;
}

// Runs the main queue until the condition holds or the limit passes: a
// failure limit, never a pause (a watcher wakes the queue when it passes).
bool runQueueUntil(MainQueue& queue, const std::function<bool()>& done,
                   std::chrono::seconds limit = std::chrono::seconds(15)) {
  std::mutex lock;
  std::condition_variable ended;
  bool finished = false;
  std::atomic<bool> over = false;
  std::thread watcher([&] {
    std::unique_lock hold(lock);
    if (!ended.wait_for(hold, limit, [&] { return finished; })) {
      over = true;
      queue.post([] {});
    }
  });
  while (!done() && !over) queue.runOne(true);
  {
    std::lock_guard hold(lock);
    finished = true;
  }
  ended.notify_all();
  watcher.join();
  queue.poll();
  return done();
}

// A command of the sound server's own tool against the session's server:
// its output's first line.
std::string pactl(const std::string& arguments) {
  std::string line;
  if (FILE* out = ::popen(("pactl " + arguments + " 2>&1").c_str(), "r")) {
    char buffer[256];
    if (std::fgets(buffer, sizeof buffer, out) != nullptr) line = buffer;
    ::pclose(out);
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// What a capture handed to its sink, as the main thread sees it.
struct Recording {
  bool running = false;
  std::optional<AudioCaptureFailure> failure;
  std::optional<NativePCMFormat> format;
  std::size_t buffers = 0;
  std::size_t largestBuffer = 0;
  std::vector<float> firstChannel;
};

class RecordingSink final : public AudioCaptureSink {
 public:
  RecordingSink(MainQueue& queue, std::shared_ptr<Recording> recording)
      : queue_(&queue), recording_(std::move(recording)) {}
  void captured(const NativePCMBuffer& buffer, std::optional<std::chrono::nanoseconds>) override {
    const auto format = buffer.format();
    std::vector<float> first;
    const auto samples = buffer.buffers()[0];
    for (std::size_t at = 0; at < samples.size(); at += static_cast<std::size_t>(format.channels))
      first.push_back(samples[at]);
    queue_->post([recording = recording_, format, first = std::move(first)] {
      recording->format = format;
      ++recording->buffers;
      recording->largestBuffer = std::max(recording->largestBuffer, first.size());
      recording->firstChannel.insert(recording->firstChannel.end(), first.begin(), first.end());
    });
  }
  void running() override {
    queue_->post([recording = recording_] { recording->running = true; });
  }
  void failed(const AudioCaptureFailure& failure) override {
    queue_->post([recording = recording_, failure] { recording->failure = failure; });
  }

 private:
  MainQueue* queue_;
  std::shared_ptr<Recording> recording_;
};

struct Levels {
  std::vector<float> values;
  std::optional<MicrophoneInputFailure> end;
};

class LevelRecorder final : public PortLevelSink {
 public:
  LevelRecorder(MainQueue& queue, std::shared_ptr<Levels> levels) : queue_(&queue), levels_(std::move(levels)) {}
  void buffer(float rms, std::int64_t, double) override {
    queue_->post([levels = levels_, rms] { levels->values.push_back(rms); });
  }
  void end(const MicrophoneInputFailure& failure) override {
    queue_->post([levels = levels_, failure] { levels->end = failure; });
  }

 private:
  MainQueue* queue_;
  std::shared_ptr<Levels> levels_;
};

// The build's spoken sample (16-bit mono WAV) at the test microphone's rate.
std::vector<std::int16_t> spokenSample(unsigned rate) {
  std::ifstream file(VELUNOR_SPEECH_SAMPLE, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto u32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
  };
  std::uint32_t sourceRate = 0;
  std::vector<std::int16_t> source;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id(bytes.data() + at, 4);
    const std::uint32_t size = u32(at + 4);
    if (id == "fmt ") sourceRate = u32(at + 12);
    if (id == "data") {
      source.resize(std::min<std::size_t>(size, bytes.size() - at - 8) / 2);
      std::memcpy(source.data(), bytes.data() + at + 8, source.size() * 2);
    }
    at += 8 + size + (size & 1);
  }
  if (sourceRate == 0 || source.empty()) return {};
  std::vector<std::int16_t> resampled(source.size() * rate / sourceRate);
  for (std::size_t i = 0; i < resampled.size(); ++i) {
    const double position = static_cast<double>(i) * sourceRate / rate;
    const auto left = static_cast<std::size_t>(position);
    const double fraction = position - static_cast<double>(left);
    const double next = left + 1 < source.size() ? source[left + 1] : source[left];
    resampled[i] = static_cast<std::int16_t>(std::lround(source[left] * (1 - fraction) + next * fraction));
  }
  return resampled;
}

// The first sample louder than the threshold.
std::size_t onset(const std::vector<float>& samples, float threshold) {
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (std::fabs(samples[i]) > threshold) return i;
  return samples.size();
}

// The largest normalised cross-correlation of the capture with the sample,
// over shifts around the alignment of their onsets. Only where the shifted
// sample overlaps the capture adds anything; the sample's energy is the
// same at every shift.
double bestCorrelation(const std::vector<float>& captured, const std::vector<float>& sample) {
  const auto capturedStart = onset(captured, 0.02F);
  const auto sampleStart = onset(sample, 0.02F);
  const float* const x = captured.data();
  const float* const y = sample.data();
  const long capturedSize = static_cast<long>(captured.size());
  const long sampleSize = static_cast<long>(sample.size());
  double sampleEnergy = 0;
  for (long i = 0; i < sampleSize; ++i) sampleEnergy += static_cast<double>(y[i]) * y[i];
  double best = 0;
  for (long shift = -480; shift <= 480; ++shift) {
    const long offset = static_cast<long>(capturedStart) - static_cast<long>(sampleStart) + shift;
    const long first = std::max(0L, -offset);
    const long end = std::min(sampleSize, capturedSize - offset);
    double product = 0, capturedEnergy = 0;
    for (long i = first; i < end; ++i) {
      const double value = x[offset + i];
      product += value * y[i];
      capturedEnergy += value * value;
    }
    if (capturedEnergy > 0 && sampleEnergy > 0)
      best = std::max(best, product / std::sqrt(capturedEnergy * sampleEnergy));
  }
  return best;
}

// Whole frames come out whatever lengths the bytes arrive in, the rest
// waiting, in buffers no longer than the largest; a stretch of less than a
// frame hands nothing on.
TEST(PulseCapture, BytesOfAnyLengthBecomeBuffersOfWholeFrames) {
  struct Case {
    std::int64_t channels;
    std::vector<std::size_t> stretches;
    std::size_t largest = 480;
  };
  const std::vector<Case> cases{{1, {4, 4, 4}}, {1, {1, 2, 3, 5, 1}}, {2, {7, 9, 3, 13}}, {2, {3}},
                                {1, {0, 8}},    {1, {44}, 3},         {2, {17, 40}, 2}};
  for (const auto& one : cases) {
    std::vector<float> sent;
    std::size_t total = 0;
    for (auto length : one.stretches) total += length;
    for (std::size_t i = 0; i < (total + 3) / 4; ++i) sent.push_back(static_cast<float>(i) + 0.5F);
    std::vector<std::byte> bytes(sent.size() * 4);
    std::memcpy(bytes.data(), sent.data(), bytes.size());

    FloatFrames frames;
    frames.reset(static_cast<std::size_t>(one.channels), one.largest);
    std::vector<float> received;
    std::size_t at = 0;
    for (auto length : one.stretches) {
      frames.append(std::span(bytes.data() + at, length), [&](const VelunorPlatform::RecordedFrames& stretch) {
        EXPECT_EQ(stretch.samples.size(), static_cast<std::size_t>(stretch.frames * one.channels));
        EXPECT_LE(static_cast<std::size_t>(stretch.frames), one.largest);
        EXPECT_EQ(stretch.presented, std::nullopt);
        received.insert(received.end(), stretch.samples.begin(), stretch.samples.end());
      });
      at += length;
    }
    const std::size_t frameBytes = 4 * static_cast<std::size_t>(one.channels);
    ASSERT_EQ(received.size() * 4, total / frameBytes * frameBytes) << one.channels << " channels";
    EXPECT_TRUE(std::equal(received.begin(), received.end(), sent.begin()));
    EXPECT_EQ(frames.pending(), total % frameBytes);
  }
}

// Every source but the outputs' monitors, by name and description, the
// server's default as the system's; a source added or removed and the
// default moved reach the handler as changes.
TEST(PulseMicrophoneInputs, TheServersSourcesAndTheirChanges) {
  MainQueue queue;
  PulseServer server(queue);
  PulseMicrophoneInputs inputs(server);
  int changes = 0;
  inputs.start([&] { ++changes; });
  const auto has = [&](std::string_view name) { return inputs.available().input(inputID(name)) != nullptr; };
  ASSERT_TRUE(runQueueUntil(queue, [&] { return has(Session::secondSource) && has(Session::microphoneSource); }));

  const auto list = inputs.available();
  EXPECT_EQ(list.inputs().size(), 2u);
  for (const auto& input : list.inputs()) EXPECT_FALSE(input.name.empty()) << input.id.rawValue();
  EXPECT_EQ(list.systemDefault(), inputID(Session::microphoneSource));
  EXPECT_EQ(list.input(inputID(std::string(Session::speakerSink) + ".monitor")), nullptr);

  constexpr std::string_view third = "velunor-test-third-microphone";
  const auto module = pactl("load-module module-null-source source_name=" + std::string(third) + " description=Third");
  ASSERT_FALSE(module.empty());
  ASSERT_TRUE(runQueueUntil(queue, [&] { return has(third); })) << module;
  EXPECT_EQ(inputs.available().input(inputID(third))->name, "Third");
  EXPECT_GE(changes, 2);

  ASSERT_EQ(pactl("set-default-source " + std::string(third)), "");
  EXPECT_TRUE(runQueueUntil(queue, [&] { return inputs.available().systemDefault() == inputID(third); }));

  const int before = changes;
  ASSERT_EQ(pactl("unload-module " + module), "");
  EXPECT_TRUE(runQueueUntil(queue, [&] { return !has(third); }));
  EXPECT_GT(changes, before);
  pactl("set-default-source " + std::string(Session::microphoneSource));
  EXPECT_TRUE(
      runQueueUntil(queue, [&] { return inputs.available().systemDefault() == inputID(Session::microphoneSource); }));
}

// The spoken sample written into the test microphone comes back whole, in
// buffers of about 10 ms at the source's own rate, and a level meter on the
// same source rises with the speech and falls to silence after it.
TEST(PulseCapture, TheMicrophoneDeliversWhatWasSpokenIntoIt) {
  const auto spoken = spokenSample(Session::microphoneRate);
  ASSERT_GT(spoken.size(), Session::microphoneRate / 2);
  MainQueue queue;
  PulseServer server(queue);
  RecordCaptureBackend backend(queue, server.recorder());
  auto recording = std::make_shared<Recording>();
  ASSERT_TRUE(backend.open(inputID(Session::microphoneSource), std::make_shared<RecordingSink>(queue, recording)));
  BackendLevelMeter meter(std::make_unique<RecordCaptureBackend>(queue, server.recorder()));
  auto levels = std::make_shared<Levels>();
  ASSERT_TRUE(meter.open(inputID(Session::microphoneSource), std::make_shared<LevelRecorder>(queue, levels)));
  ASSERT_TRUE(runQueueUntil(queue, [&] { return recording->running || recording->failure; }));
  ASSERT_FALSE(recording->failure);

  // Silence, the speech, then a second of silence, written as the source
  // takes it.
  const std::size_t lead = Session::microphoneRate / 5, tail = Session::microphoneRate;
  std::vector<std::int16_t> written(lead, 0);
  written.insert(written.end(), spoken.begin(), spoken.end());
  written.insert(written.end(), tail, 0);
  std::thread writer([&] {
    const int pipe = ::open(desktop().microphonePipe().c_str(), O_WRONLY | O_CLOEXEC);
    if (pipe < 0) return;
    const auto* bytes = reinterpret_cast<const char*>(written.data());
    std::size_t left = written.size() * 2;
    while (left > 0) {
      const auto wrote = ::write(pipe, bytes, left);
      if (wrote <= 0) break;
      bytes += wrote;
      left -= static_cast<std::size_t>(wrote);
    }
    ::close(pipe);
  });
  const auto heardTheSpeech = [&] {
    const auto start = onset(recording->firstChannel, 0.02F);
    return start < recording->firstChannel.size() &&
           recording->firstChannel.size() >= start + spoken.size() + Session::microphoneRate / 2;
  };
  const bool heard = runQueueUntil(queue, heardTheSpeech);
  // The meter's silence after its loud levels.
  const auto fellSilent = [&] {
    const auto loud = std::ranges::find_if(levels->values, [](float level) { return level > 0.05F; });
    return loud != levels->values.end() &&
           std::count_if(loud, levels->values.end(), [](float level) { return level < 0.001F; }) >= 20 &&
           levels->values.back() < 0.001F;
  };
  const bool fell = runQueueUntil(queue, fellSilent);
  writer.join();
  backend.close();
  meter.close();
  ASSERT_TRUE(heard) << recording->firstChannel.size() << " samples in " << recording->buffers << " buffers";
  EXPECT_TRUE(fell) << levels->values.size() << " levels";
  EXPECT_FALSE(recording->failure);
  EXPECT_FALSE(levels->end);

  ASSERT_TRUE(recording->format);
  EXPECT_EQ(recording->format->sampleRate, static_cast<std::int64_t>(Session::microphoneRate));
  EXPECT_EQ(recording->format->channels, 1);
  // Buffers of 10 ms at most, whatever the source hands over at once.
  EXPECT_LE(recording->largestBuffer, Session::microphoneRate / 100);

  std::vector<float> sample(spoken.size());
  std::ranges::transform(spoken, sample.begin(), [](std::int16_t value) { return value / 32768.0F; });
  EXPECT_GT(bestCorrelation(recording->firstChannel, sample), 0.9);
}

// Writes the samples into the session's microphone and waits until the
// sound server has read every one of them from its pipe: the server's
// reads are the pipe's access events.
bool speakIntoMicrophone(const std::vector<std::int16_t>& samples) {
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ::inotify_add_watch(watch, desktop().microphonePipe().c_str(), IN_ACCESS);
  const int pipe = ::open(desktop().microphonePipe().c_str(), O_WRONLY | O_CLOEXEC);
  bool taken = pipe >= 0 && watch >= 0;
  const auto* bytes = reinterpret_cast<const char*>(samples.data());
  for (std::size_t left = samples.size() * 2; taken && left > 0;) {
    const auto wrote = ::write(pipe, bytes, left);
    taken = wrote > 0;
    bytes += std::max<ssize_t>(wrote, 0);
    left -= static_cast<std::size_t>(std::max<ssize_t>(wrote, 0));
  }
  while (taken) {
    int waiting = 0;
    if (::ioctl(pipe, FIONREAD, &waiting) != 0 || waiting == 0) break;
    pollfd read{watch, POLLIN, 0};
    taken = ::poll(&read, 1, 15000) == 1;
    char events[4096];
    while (::read(watch, events, sizeof events) > 0) {
    }
  }
  if (pipe >= 0) ::close(pipe);
  if (watch >= 0) ::close(watch);
  return taken;
}

// A close that waits for the capture's end hands on what the source
// recorded before the close, though this process had not read it yet: a
// busy machine's late audio thread, held here by the server connection's
// lock while the server takes the speech, loses no end of what was said at
// the key's release.
TEST(PulseCapture, AFinishingCloseHandsOnWhatWasRecordedBeforeIt) {
  MainQueue queue;
  PulseServer server(queue);
  RecordCaptureBackend backend(queue, server.recorder());
  auto recording = std::make_shared<Recording>();
  ASSERT_TRUE(backend.open(inputID(Session::microphoneSource), std::make_shared<RecordingSink>(queue, recording)));
  ASSERT_TRUE(runQueueUntil(queue, [&] { return recording->running || recording->failure; }));
  ASSERT_FALSE(recording->failure) << describe(recording->failure);

  // A fifth of a second at one level, then silence.
  constexpr std::int16_t level = 12000;
  const std::size_t marked = Session::microphoneRate / 5;
  std::vector<std::int16_t> spoken(marked, level);
  spoken.insert(spoken.end(), Session::microphoneRate / 20, 0);
  bool closed = false;
  {
    PulseClient::Lock late(*server.client());
    ASSERT_TRUE(speakIntoMicrophone(spoken));
    backend.close([&] { queue.post([&] { closed = true; }); });
  }
  ASSERT_TRUE(runQueueUntil(queue, [&] { return closed; }));
  const auto heard = std::ranges::count_if(recording->firstChannel,
                                           [](float sample) { return std::fabs(sample - level / 32768.0F) < 1e-4F; });
  EXPECT_EQ(heard, static_cast<std::ptrdiff_t>(marked))
      << recording->firstChannel.size() << " samples in " << recording->buffers << " buffers";
  EXPECT_FALSE(recording->failure) << describe(recording->failure);
}

// Failures the start finds reach the sink through the capture's failures,
// never as a capture that does not end: a source that is not there, one
// whose format is refused, a server that is not there.
TEST(PulseCapture, AStartThatCannotRecordEndsWithItsFailure) {
  MainQueue queue;
  PulseServer server(queue);
  PulseServer nowhere(queue, "unix:" + (desktop().directory() / "no-server-here").string());
  const auto slow = pactl("load-module module-null-source source_name=velunor-test-slow-microphone rate=4000");
  ASSERT_FALSE(slow.empty());
  struct Case {
    PulseServer* server;
    std::string_view input;
    AudioCaptureFailure failure;
  };
  const std::vector<Case> cases{
      {&server, "velunor-no-such-microphone", inputFailure({MicrophoneInputFailure::inputDisconnected{}})},
      {&server, "velunor-test-slow-microphone", AudioCaptureFailure{AudioCaptureFailure::unsupportedFormat{}}},
      {&nowhere, Session::microphoneSource, inputFailure({MicrophoneInputFailure::inputUnavailable{}})},
  };
  for (const auto& one : cases) {
    RecordCaptureBackend backend(queue, one.server->recorder());
    auto recording = std::make_shared<Recording>();
    ASSERT_TRUE(backend.open(inputID(one.input), std::make_shared<RecordingSink>(queue, recording)));
    EXPECT_TRUE(runQueueUntil(queue, [&] { return recording->failure.has_value(); })) << one.input;
    EXPECT_EQ(recording->failure, one.failure) << one.input;
    EXPECT_FALSE(recording->running) << one.input;
  }
  pactl("unload-module " + slow);
}

// A microphone pulled out while it records (its source leaves the server)
// ends the capture as a lost input, not as a capture moved to another
// source that goes on recording something else: the dictation then stops
// with what was heard of it so far kept.
TEST(PulseCapture, ASourceRemovedWhileItRecordsEndsTheCaptureAsALostInput) {
  constexpr std::string_view unplugged = "velunor-test-unplugged-microphone";
  const auto module = pactl("load-module module-sine-source source_name=" + std::string(unplugged) + " rate=16000");
  ASSERT_FALSE(module.empty());
  MainQueue queue;
  PulseServer server(queue);
  RecordCaptureBackend backend(queue, server.recorder());
  auto recording = std::make_shared<Recording>();
  ASSERT_TRUE(backend.open(inputID(unplugged), std::make_shared<RecordingSink>(queue, recording)));
  const bool recorded = runQueueUntil(queue, [&] { return recording->buffers >= 3 || recording->failure; });
  const auto unloaded = pactl("unload-module " + module);
  ASSERT_TRUE(recorded);
  ASSERT_FALSE(recording->failure) << describe(recording->failure);
  ASSERT_EQ(unloaded, "");
  ASSERT_TRUE(runQueueUntil(queue, [&] { return recording->failure.has_value(); }));
  EXPECT_EQ(recording->failure, inputFailure({MicrophoneInputFailure::inputDisconnected{}}));
  backend.close();
}

// The server lets us record: authorised; no server: restricted, at once
// for a request once the connection has failed.
TEST(PulseMicrophonePermission, TheServersAnswerIsThePermission) {
  MainQueue queue;
  PulseServer server(queue);
  PulseServer nowhere(queue, "unix:" + (desktop().directory() / "no-server-here").string());
  for (auto [where, expected] : {std::pair{&server, MicrophoneAuthorization::authorized},
                                 std::pair{&nowhere, MicrophoneAuthorization::restricted}}) {
    auto permission = pulseMicrophonePermission(*where);
    std::optional<MicrophoneAuthorization> answer;
    boost::asio::co_spawn(
        VelunorPlatform::mainExecutor(queue),
        [&]() -> boost::asio::awaitable<void> { answer = co_await permission->request(); }, boost::asio::detached);
    ASSERT_TRUE(runQueueUntil(queue, [&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, expected);
    EXPECT_EQ(permission->status(), expected);
  }
}

// A server of the test's own, with a tone for a source: stopped while it
// records, the capture ends as a lost input.
TEST(PulseCapture, AServerThatStopsEndsTheCaptureAsALostInput) {
  const auto folder = desktop().directory() / "own-pulse";
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  const auto socket = folder / "native";
  const auto script = folder / "pulse.pa";
  std::ofstream(script) << "load-module module-sine-source source_name=velunor-test-tone rate=16000\n"
                        << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket.string()
                        << "\n";
  auto environment = desktop().childEnvironment();
  environment["XDG_RUNTIME_DIR"] = folder.string();
  environment["PULSE_RUNTIME_PATH"] = folder.string();
  // The session's server holds the sound server's bus name: this one goes
  // without the bus.
  environment.erase("DBUS_SESSION_BUS_ADDRESS");
  environment.erase("DISPLAY");
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MODIFY);
  auto pulse = testing::ChildProcess::start(
      {"pulseaudio",
       {"pulseaudio", "-n", "-F", script.string(), "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
        "--realtime=no", "--high-priority=no", "--log-target=stderr", "--log-level=info"},
       environment,
       folder / "pulse.log",
       {}});
  ASSERT_TRUE(pulse) << pulse.error();
  // The socket's file appears when the server binds it, before it listens
  // and before its loop runs: a capture opened then is refused. The server
  // is ready once its log says its startup is complete.
  const auto started = [&] {
    std::ifstream log(folder / "pulse.log");
    const std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    return said.find("Daemon startup complete.") != std::string::npos;
  };
  while (!started()) {
    ASSERT_EQ(testing::waitReadable(watch, *pulse, testing::deadlineIn(testing::daemonStartLimit)),
              testing::WaitResult::ready)
        << pulse->failure("did not start");
    char events[4096];
    while (::read(watch, events, sizeof events) > 0) {
    }
  }
  ::close(watch);

  MainQueue queue;
  PulseServer server(queue, "unix:" + socket.string());
  RecordCaptureBackend backend(queue, server.recorder());
  auto recording = std::make_shared<Recording>();
  ASSERT_TRUE(backend.open(inputID("velunor-test-tone"), std::make_shared<RecordingSink>(queue, recording)));
  ASSERT_TRUE(runQueueUntil(queue, [&] { return recording->buffers >= 3 || recording->failure; }));
  ASSERT_FALSE(recording->failure) << describe(recording->failure) << "; " << testing::logTail(folder / "pulse.log");
  EXPECT_EQ(recording->format, (NativePCMFormat{16000, 1, false}));

  pulse->stop(testing::deadlineIn(testing::daemonStartLimit));
  ASSERT_TRUE(runQueueUntil(queue, [&] { return recording->failure.has_value(); }));
  EXPECT_EQ(recording->failure, inputFailure({MicrophoneInputFailure::inputDisconnected{}}));
  // Closing what ended already is harmless, and a new capture fails cleanly.
  backend.close();
  auto again = std::make_shared<Recording>();
  ASSERT_TRUE(backend.open(inputID("velunor-test-tone"), std::make_shared<RecordingSink>(queue, again)));
  EXPECT_TRUE(runQueueUntil(queue, [&] { return again->failure.has_value(); }));
  EXPECT_EQ(again->failure, inputFailure({MicrophoneInputFailure::inputUnavailable{}}));
}

}  // namespace
}  // namespace VelunorAgent::Linux::tests

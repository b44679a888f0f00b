#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <vector>

#include "VelunorPlatform/Simulated/audio_system.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Threads/serial_queue.hpp"

namespace VelunorPlatform {
namespace {

using Simulated::AudioDevice;
using Simulated::AudioSystem;
using Simulated::ManualHostClock;

TEST(SerialQueue, RunsItsWorkOneAtATimeInSubmissionOrder) {
  MainQueue queue(4);
  SerialQueue serial(queue, "test.serial");
  EXPECT_EQ(serial.label(), "test.serial");
  std::vector<int> order;
  std::atomic<int> inside = 0;
  std::atomic<bool> overlapped = false;
  std::promise<void> done;
  constexpr int tasks = 200;
  for (int task = 0; task < tasks; ++task) {
    serial.async([&, task] {
      if (inside.fetch_add(1) != 0) overlapped = true;
      order.push_back(task);
      inside.fetch_sub(1);
      if (task == tasks - 1) done.set_value();
    });
  }
  done.get_future().wait();
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(order.size(), static_cast<std::size_t>(tasks));
  for (int task = 0; task < tasks; ++task) EXPECT_EQ(order[task], task);
}

struct Heard {
  std::atomic<int> calls = 0;
  std::uint32_t selector = 0;
};

OSStatus hear(AudioObjectID, std::span<const AudioPropertyAddress> addresses, void* context) {
  auto& heard = *static_cast<Heard*>(context);
  heard.selector = addresses[0].selector;
  ++heard.calls;
  return 0;
}

// The audio system with one device; the test's thread is the main thread.
class Audio : public ::testing::Test {
 protected:
  Audio() : device_(audio_.addDevice({"usb-uid", "USB", Simulated::AudioTransport::usb, 44100, 2})) { queue_.poll(); }

  MainQueue queue_;
  ManualHostClock clock_;
  AudioSystem audio_{queue_, clock_};
  AudioDevice& device_;
};

TEST_F(Audio, AnUnpluggedDeviceIsNotFoundItsReadsFailAndItsObserversAreTold) {
  AudioHardware& hardware = audio_.hardware();
  AudioObjectID id = 0;
  ASSERT_EQ(hardware.translateUIDToDevice("usb-uid", id), 0);
  EXPECT_EQ(id, device_.id());
  double rate = 0;
  EXPECT_EQ(hardware.getFloat64(id, {AudioProperty::nominalSampleRate}, rate), 0);
  EXPECT_EQ(rate, 44100);

  Heard heard;
  ASSERT_EQ(hardware.addPropertyListener(id, {AudioProperty::deviceIsAlive}, hear, &heard), 0);
  // The device's own announcement is told before the watchers come, or
  // they would hear it too.
  audio_.drainNotifications();
  queue_.poll();
  auto& sources = audio_.sources();
  EXPECT_EQ(sources.sources(), (std::vector<SoundSource>{{"usb-uid", "USB", false}}));
  int onMain = 0;
  const auto watch = sources.watch([&] { onMain += queue_.isMain() ? 1 : 100; });
  const auto unwatched = sources.watch([&] { onMain += 1000; });
  sources.unwatch(unwatched);

  device_.unplug();
  audio_.drainNotifications();
  EXPECT_EQ(heard.calls, 1);
  EXPECT_EQ(heard.selector, AudioProperty::deviceIsAlive);
  EXPECT_EQ(onMain, 0) << "the watchers are told on the main queue";
  queue_.poll();
  EXPECT_EQ(onMain, 1);

  EXPECT_EQ(hardware.translateUIDToDevice("usb-uid", id), 0);
  EXPECT_EQ(id, audioObjectUnknown);
  EXPECT_EQ(hardware.getFloat64(device_.id(), {AudioProperty::nominalSampleRate}, rate), AudioStatus::badObject);
  EXPECT_TRUE(sources.sources().empty());
  sources.unwatch(watch);
  hardware.removePropertyListener(device_.id(), {AudioProperty::deviceIsAlive}, hear, &heard);
}

struct Pulled {
  AudioUnit* unit = nullptr;
  std::vector<float> samples;
  std::vector<std::uint64_t> hostTimes;
  std::size_t wanted = 0;
  std::promise<void> reached;
};

OSStatus pull(void* context, std::uint32_t* flags, const AudioTimeStamp* stamp, std::uint32_t bus, std::uint32_t frames,
              AudioBuffer*) {
  auto& pulled = *static_cast<Pulled*>(context);
  AudioBuffer list[1]{{2, 0, nullptr}};
  const auto status = pulled.unit->render(flags, *stamp, bus, frames, list);
  const auto* samples = static_cast<const float*>(list[0].data);
  pulled.samples.insert(pulled.samples.end(), samples, samples + list[0].byteSize / 4);
  pulled.hostTimes.push_back(stamp->hostTime);
  if (pulled.hostTimes.size() == pulled.wanted) pulled.reached.set_value();
  return status;
}

// A unit on the device, configured at the device's format and initialised.
std::unique_ptr<AudioUnit> makeUnit(AudioHardware& hardware, AudioObjectID id, Pulled& pulled) {
  const auto component = hardware.findNextComponent(
      std::nullopt,
      {AudioComponentKind::output, AudioComponentKind::halOutput, AudioComponentKind::systemManufacturer, 0, 0});
  std::unique_ptr<AudioUnit> unit;
  if (!component || hardware.newInstance(*component, unit) != 0) return nullptr;
  AudioStreamDescription format;
  std::uint32_t size = sizeof format;
  AudioRenderCallback callback{pull, &pulled};
  pulled.unit = unit.get();
  const bool made =
      unit->setProperty(AudioUnitProperty::currentDevice, AudioUnitProperty::scopeGlobal, 0, &id, 4) == 0 &&
      unit->getProperty(AudioUnitProperty::streamFormat, AudioUnitProperty::scopeInput, 1, &format, size) == 0 &&
      unit->setProperty(AudioUnitProperty::streamFormat, AudioUnitProperty::scopeOutput, 1, &format, size) == 0 &&
      unit->setProperty(AudioUnitProperty::setInputCallback, AudioUnitProperty::scopeGlobal, 0, &callback,
                        sizeof callback) == 0 &&
      unit->initialize() == 0;
  return made ? std::move(unit) : nullptr;
}

TEST_F(Audio, InRealTimeTheDeviceCyclesUntilTurnedOff) {
  Pulled pulled;
  pulled.wanted = 3;
  auto unit = makeUnit(audio_.hardware(), device_.id(), pulled);
  ASSERT_TRUE(unit);
  ASSERT_EQ(unit->start(), 0);
  auto reached = pulled.reached.get_future();
  device_.runInRealTime(true, 441);
  reached.wait();
  device_.runInRealTime(false);
  ASSERT_EQ(unit->stop(), 0);
  EXPECT_GE(pulled.hostTimes.size(), 3u);
  EXPECT_EQ(pulled.samples.size(), pulled.hostTimes.size() * 441 * 2);
}

TEST_F(Audio, AStartedUnitRendersTheDevicesSamplesOnEachCycle) {
  AudioHardware& hardware = audio_.hardware();
  const auto component = hardware.findNextComponent(
      std::nullopt,
      {AudioComponentKind::output, AudioComponentKind::halOutput, AudioComponentKind::systemManufacturer, 0, 0});
  ASSERT_TRUE(component);
  std::unique_ptr<AudioUnit> unit;
  ASSERT_EQ(hardware.newInstance(*component, unit), 0);
  const AudioObjectID id = device_.id();
  ASSERT_EQ(unit->setProperty(AudioUnitProperty::currentDevice, AudioUnitProperty::scopeGlobal, 0, &id, 4), 0);
  AudioStreamDescription format;
  std::uint32_t size = sizeof format;
  ASSERT_EQ(unit->getProperty(AudioUnitProperty::streamFormat, AudioUnitProperty::scopeInput, 1, &format, size), 0);
  EXPECT_EQ(format.sampleRate, 44100);
  EXPECT_EQ(format.channelsPerFrame, 2u);
  ASSERT_EQ(unit->setProperty(AudioUnitProperty::streamFormat, AudioUnitProperty::scopeOutput, 1, &format, size), 0);
  Pulled pulled;
  pulled.unit = unit.get();
  AudioRenderCallback callback{pull, &pulled};
  ASSERT_EQ(unit->setProperty(AudioUnitProperty::setInputCallback, AudioUnitProperty::scopeGlobal, 0, &callback,
                              sizeof callback),
            0);
  EXPECT_EQ(unit->start(), AudioStatus::unitUninitialized);
  ASSERT_EQ(unit->initialize(), 0);
  device_.play({0.25f, -0.25f, 0.5f});
  device_.runCycles(1, 1);  // not started: nothing pulled
  ASSERT_EQ(unit->start(), 0);
  device_.runCycles(1, 2);
  clock_.advance(std::chrono::milliseconds(1));
  device_.runCycles(1, 1);
  EXPECT_EQ(device_.cyclesRun(), 3u);
  EXPECT_EQ(pulled.samples, (std::vector<float>{0.25f, -0.25f, 0.5f, 0.25f, -0.25f, 0.5f}));
  EXPECT_EQ(pulled.hostTimes,
            (std::vector<std::uint64_t>{clock_.hostNanoseconds() - 1'000'000, clock_.hostNanoseconds()}));
  ASSERT_EQ(unit->stop(), 0);
  device_.runCycles(1);
  EXPECT_EQ(pulled.hostTimes.size(), 2u);
  EXPECT_EQ(audio_.events(), (std::vector<std::string>{"unit started usb-uid", "unit stopped usb-uid"}));
  unit.reset();
  EXPECT_EQ(audio_.liveUnits(), 0u);
}

}  // namespace
}  // namespace VelunorPlatform

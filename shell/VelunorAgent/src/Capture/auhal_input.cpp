#include "VelunorAgent/Capture/auhal_input.hpp"

#include <cmath>
#include <limits>

#include "VelunorAgent/Capture/capture_status.hpp"

namespace VelunorAgent {

namespace Platform = VelunorPlatform;
using Platform::AudioObjectID;
using Platform::AudioPropertyAddress;
using Platform::OSStatus;
namespace Unit = Platform::AudioUnitProperty;

namespace {

constexpr std::uint32_t inputBus = 1;
constexpr std::uint32_t outputBus = 0;

bool roundsTo(double rate, std::int64_t target) {
  return std::isfinite(rate) && std::round(rate) == static_cast<double>(target);
}

OSStatus audioUnitInputCallback(void* context, std::uint32_t* flags, const Platform::AudioTimeStamp* timeStamp,
                                std::uint32_t bus, std::uint32_t frames, Platform::AudioBuffer*) {
  return static_cast<AUHALInput*>(context)->render(flags, timeStamp, bus, frames);
}

OSStatus audioUnitDeviceListener(AudioObjectID, std::span<const AudioPropertyAddress>, void* context) {
  if (context != nullptr) static_cast<AUHALInput*>(context)->changed();
  return 0;
}

void audioUnitRunningListener(void* context, std::uint32_t, std::uint32_t, std::uint32_t) {
  static_cast<AUHALInput*>(context)->changed();
}

MicrophoneInputFailure disconnected() { return {MicrophoneInputFailure::inputDisconnected{}}; }
MicrophoneInputFailure unavailable() { return {MicrophoneInputFailure::inputUnavailable{}}; }

std::expected<void, AudioCaptureFailure> setUInt32(Platform::AudioUnit& unit, std::uint32_t property,
                                                   std::uint32_t scope, std::uint32_t element, std::uint32_t value) {
  return check(unit.setProperty(property, scope, element, &value, sizeof value));
}

}  // namespace

std::chrono::nanoseconds hostNanoseconds(const Platform::AudioHardware& hardware, std::uint64_t hostTime) {
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const std::uint64_t nanos = hardware.hostTimeToNanos(hostTime);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(nanos > largest ? largest : nanos));
}

std::optional<AudioObjectID> AUHALInput::device(Platform::AudioHardware& hardware, std::string_view uid) {
  AudioObjectID id = Platform::audioObjectUnknown;
  if (hardware.translateUIDToDevice(uid, id) != 0 || id == Platform::audioObjectUnknown) return std::nullopt;
  return id;
}

std::optional<NativePCMFormat> AUHALInput::clientFormat(double rate, std::uint32_t channels) {
  return captureFormat(rate, channels);
}

std::expected<std::shared_ptr<AUHALInput>, AudioCaptureFailure> AUHALInput::make(Platform::AudioHardware& hardware,
                                                                                 const MicrophoneInputID& input) {
  const auto id = device(hardware, input.rawValue());
  std::uint32_t alive = 0;
  if (!id || hardware.getUInt32(*id, {Platform::AudioProperty::deviceIsAlive}, alive) != 0 || alive == 0) {
    return std::unexpected(inputFailure(disconnected()));
  }

  const auto component = hardware.findNextComponent(
      std::nullopt, {Platform::AudioComponentKind::output, Platform::AudioComponentKind::halOutput,
                     Platform::AudioComponentKind::systemManufacturer, 0, 0});
  if (!component) return std::unexpected(inputFailure(unavailable()));
  std::unique_ptr<Platform::AudioUnit> unit;
  if (auto made = check(hardware.newInstance(*component, unit)); !made) return std::unexpected(made.error());
  if (!unit) return std::unexpected(inputFailure(unavailable()));

  // Configuring: a failure here destroys the bare instance.
  auto configured = [&]() -> std::expected<NativePCMFormat, AudioCaptureFailure> {
    if (auto done = setUInt32(*unit, Unit::enableIO, Unit::scopeInput, inputBus, 1); !done)
      return std::unexpected(done.error());
    if (auto done = setUInt32(*unit, Unit::enableIO, Unit::scopeOutput, outputBus, 0); !done)
      return std::unexpected(done.error());
    if (auto done = setUInt32(*unit, Unit::currentDevice, Unit::scopeGlobal, 0, *id); !done)
      return std::unexpected(done.error());
    Platform::AudioStreamDescription deviceSide;
    std::uint32_t size = sizeof deviceSide;
    if (auto done = check(unit->getProperty(Unit::streamFormat, Unit::scopeInput, inputBus, &deviceSide, size)); !done)
      return std::unexpected(done.error());
    const auto format = clientFormat(deviceSide.sampleRate, deviceSide.channelsPerFrame);
    if (!format) return std::unexpected(unsupportedFormat());
    Platform::AudioStreamDescription client;
    const auto channels = static_cast<std::uint32_t>(format->channels);
    client.sampleRate = deviceSide.sampleRate;
    client.formatID = Platform::AudioFormat::linearPCM;
    client.formatFlags = Platform::AudioFormat::flagIsFloat | Platform::AudioFormat::flagIsPacked;
    client.bytesPerPacket = 4 * channels;
    client.framesPerPacket = 1;
    client.bytesPerFrame = 4 * channels;
    client.channelsPerFrame = channels;
    client.bitsPerChannel = 32;
    client.reserved = 0;
    if (auto done = check(unit->setProperty(Unit::streamFormat, Unit::scopeOutput, inputBus, &client, sizeof client));
        !done) {
      return std::unexpected(done.error());
    }
    return *format;
  }();
  if (!configured) return std::unexpected(configured.error());

  auto made = std::make_shared<AUHALInput>(Token{}, hardware, input, *id, *configured, std::move(unit));
  Platform::AudioRenderCallback callback{audioUnitInputCallback, made.get()};
  auto ready =
      check(made->unit_->setProperty(Unit::setInputCallback, Unit::scopeGlobal, 0, &callback, sizeof callback));
  if (ready) ready = check(made->unit_->initialize());
  if (!ready) {
    made->dispose();
    return std::unexpected(ready.error());
  }
  return made;
}

AUHALInput::AUHALInput(Token, Platform::AudioHardware& hardware, MicrophoneInputID input, AudioObjectID device,
                       NativePCMFormat format, std::unique_ptr<Platform::AudioUnit> unit)
    : hardware_(&hardware), input_(std::move(input)), device_(device), format_(format), unit_(std::move(unit)) {}

AUHALInput::~AUHALInput() {
  dispose();
  ended_ = nullptr;
}

bool AUHALInput::isCurrent() const {
  std::uint32_t alive = 0;
  double rate = 0;
  if (hardware_->getUInt32(device_, {Platform::AudioProperty::deviceIsAlive}, alive) != 0) return false;
  if (hardware_->getFloat64(device_, {Platform::AudioProperty::nominalSampleRate}, rate) != 0) return false;
  return alive != 0 && roundsTo(rate, format_.sampleRate);
}

void AUHALInput::listenLocked(Ended ended) {
  if (!unit_ || ended_) return;
  ended_ = std::move(ended);
  for (const auto& address : watched) hardware_->addPropertyListener(device_, address, audioUnitDeviceListener, this);
  unit_->addPropertyListener(Unit::isRunning, audioUnitRunningListener, this);
}

std::shared_ptr<Platform::AudioUnit> AUHALInput::unlistenLocked() {
  if (!unit_ || !ended_) return nullptr;
  ended_ = nullptr;
  return unit_;
}

void AUHALInput::removeListeners(Platform::AudioUnit& unit) {
  for (const auto& address : watched)
    hardware_->removePropertyListener(device_, address, audioUnitDeviceListener, this);
  unit.removePropertyListener(Unit::isRunning, audioUnitRunningListener, this);
}

void AUHALInput::attach(std::shared_ptr<AudioCaptureSink> sink) {
  std::lock_guard lock(lock_);
  listenLocked([sink](const AudioCaptureFailure& failure) { sink->failed(failure); });
  sink_ = std::move(sink);
}

void AUHALInput::unlisten(bool detach) {
  std::shared_ptr<AudioCaptureSink> detached;
  std::shared_ptr<Platform::AudioUnit> listening;
  {
    std::lock_guard lock(lock_);
    listening = unlistenLocked();
    if (detach) detached = std::move(sink_);
  }
  if (listening) removeListeners(*listening);
}

void AUHALInput::detachSink() {
  std::shared_ptr<AudioCaptureSink> detached;
  std::lock_guard lock(lock_);
  detached = std::move(sink_);
}

std::optional<OSStatus> AUHALInput::start() {
  std::shared_ptr<Platform::AudioUnit> unit;
  {
    std::lock_guard lock(lock_);
    unit = unit_;
  }
  if (!unit) return std::nullopt;
  return unit->start();
}

void AUHALInput::stop() {
  std::shared_ptr<Platform::AudioUnit> unit;
  {
    std::lock_guard lock(lock_);
    unit = unit_;
  }
  if (unit) unit->stop();
}

void AUHALInput::dispose() {
  std::shared_ptr<Platform::AudioUnit> unit;
  std::shared_ptr<AudioCaptureSink> sink;
  std::shared_ptr<Platform::AudioUnit> listening;
  {
    std::lock_guard lock(lock_);
    listening = unlistenLocked();
    sink = std::move(sink_);
    unit = std::move(unit_);
  }
  if (listening) removeListeners(*listening);
  if (!unit) return;
  unit->stop();
  unit->uninitialize();
}

void AUHALInput::changed() {
  Ended ended;
  std::shared_ptr<Platform::AudioUnit> unit;
  {
    std::lock_guard lock(lock_);
    ended = ended_;
    unit = unit_;
  }
  if (!ended || !unit) return;
  std::uint32_t alive = 0;
  if (hardware_->getUInt32(device_, {Platform::AudioProperty::deviceIsAlive}, alive) != 0 || alive == 0) {
    ended(inputFailure(disconnected()));
    return;
  }
  double rate = 0;
  if (hardware_->getFloat64(device_, {Platform::AudioProperty::nominalSampleRate}, rate) == 0 &&
      !roundsTo(rate, format_.sampleRate)) {
    ended(unsupportedFormat());
    return;
  }
  std::uint32_t running = 0;
  std::uint32_t size = sizeof running;
  if (unit->getProperty(Unit::isRunning, Unit::scopeGlobal, 0, &running, size) != 0 || running != 0) return;
  ended(inputFailure(disconnected()));
}

OSStatus AUHALInput::render(std::uint32_t* flags, const Platform::AudioTimeStamp* timeStamp, std::uint32_t bus,
                            std::uint32_t frames) {
  std::lock_guard lock(lock_);
  if (!sink_ || !unit_) return 0;
  Platform::AudioBuffer list[1]{{static_cast<std::uint32_t>(format_.channels), 0, nullptr}};
  const OSStatus status = unit_->render(flags, *timeStamp, bus, frames, list);
  if (status != 0) {
    const auto sink = std::move(sink_);
    sink->failed(*captureFailure(status));
    return status;
  }
  const auto* samples = static_cast<const float*>(list[0].data);
  const std::span<const float> views[1]{samples == nullptr ? std::span<const float>()
                                                           : std::span<const float>(samples, list[0].byteSize / 4)};
  const auto buffer = NativePCMBuffer::make(format_, frames, views);
  if (!buffer) {
    const auto sink = std::move(sink_);
    sink->failed(unsupportedFormat());
    return 0;
  }
  std::optional<std::chrono::nanoseconds> presented;
  if ((timeStamp->flags & Platform::audioTimeStampHostTimeValid) != 0) {
    presented = hostNanoseconds(*hardware_, timeStamp->hostTime);
  }
  sink_->captured(*buffer, presented);
  return 0;
}

}  // namespace VelunorAgent

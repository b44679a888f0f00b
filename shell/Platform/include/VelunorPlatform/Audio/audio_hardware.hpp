#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "VelunorPlatform/Base/os_status.hpp"

namespace VelunorPlatform {

// The audio hardware layer: audio objects with properties and listeners,
// the output unit component and its instances, and the host clock. Statuses
// are the platform's: 0 for success, else a number or a four-character code.
using AudioObjectID = std::uint32_t;

constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

namespace AudioStatus {
inline constexpr OSStatus badDevice = static_cast<OSStatus>(fourCharCode("!dev"));
inline constexpr OSStatus badObject = static_cast<OSStatus>(fourCharCode("!obj"));
inline constexpr OSStatus devicePermissions = static_cast<OSStatus>(fourCharCode("!hog"));
inline constexpr OSStatus unknownProperty = static_cast<OSStatus>(fourCharCode("who?"));
inline constexpr OSStatus badPropertySize = static_cast<OSStatus>(fourCharCode("!siz"));
inline constexpr OSStatus unitUninitialized = -10867;
inline constexpr OSStatus unitInvalidProperty = -10879;
inline constexpr OSStatus unitInvalidPropertyValue = -10851;
inline constexpr OSStatus unitFormatNotSupported = -10868;
}  // namespace AudioStatus

inline constexpr AudioObjectID audioSystemObject = 1;
inline constexpr AudioObjectID audioObjectUnknown = 0;

// Object properties and their scopes.
namespace AudioProperty {
inline constexpr std::uint32_t translateUIDToDevice = fourCharCode("uidd");
inline constexpr std::uint32_t deviceIsAlive = fourCharCode("livn");
inline constexpr std::uint32_t nominalSampleRate = fourCharCode("nsrt");
inline constexpr std::uint32_t scopeGlobal = fourCharCode("glob");
inline constexpr std::uint32_t elementMain = 0;
}  // namespace AudioProperty

struct AudioPropertyAddress {
  std::uint32_t selector = 0;
  std::uint32_t scope = AudioProperty::scopeGlobal;
  std::uint32_t element = AudioProperty::elementMain;
  friend bool operator==(const AudioPropertyAddress&, const AudioPropertyAddress&) = default;
};

// Properties, scopes and values of audio units.
namespace AudioUnitProperty {
inline constexpr std::uint32_t streamFormat = 8;
inline constexpr std::uint32_t currentDevice = 2000;
inline constexpr std::uint32_t isRunning = 2001;
inline constexpr std::uint32_t enableIO = 2003;
inline constexpr std::uint32_t setInputCallback = 2005;
inline constexpr std::uint32_t scopeGlobal = 0;
inline constexpr std::uint32_t scopeInput = 1;
inline constexpr std::uint32_t scopeOutput = 2;
}  // namespace AudioUnitProperty

namespace AudioFormat {
inline constexpr std::uint32_t linearPCM = fourCharCode("lpcm");
inline constexpr std::uint32_t flagIsFloat = 1;
inline constexpr std::uint32_t flagIsBigEndian = 2;
inline constexpr std::uint32_t flagIsSignedInteger = 4;
inline constexpr std::uint32_t flagIsPacked = 8;
inline constexpr std::uint32_t flagIsNonInterleaved = 32;
}  // namespace AudioFormat

// A stream's basic description, 40 bytes as the platform lays it out.
struct AudioStreamDescription {
  double sampleRate = 0;
  std::uint32_t formatID = 0;
  std::uint32_t formatFlags = 0;
  std::uint32_t bytesPerPacket = 0;
  std::uint32_t framesPerPacket = 0;
  std::uint32_t bytesPerFrame = 0;
  std::uint32_t channelsPerFrame = 0;
  std::uint32_t bitsPerChannel = 0;
  std::uint32_t reserved = 0;
};
static_assert(sizeof(AudioStreamDescription) == 40);

// One buffer of a buffer list: its channel count, byte size and bytes (none
// when the list asks the unit to supply its own).
struct AudioBuffer {
  std::uint32_t channels = 0;
  std::uint32_t byteSize = 0;
  void* data = nullptr;
};

inline constexpr std::uint32_t audioTimeStampHostTimeValid = 2;

struct AudioTimeStamp {
  double sampleTime = 0;
  std::uint64_t hostTime = 0;
  std::uint32_t flags = 0;
};

// The callbacks the platform calls, each with the context it was given.
using AudioObjectListener = OSStatus (*)(AudioObjectID object, std::span<const AudioPropertyAddress> addresses,
                                         void* context);
using AudioUnitListener = void (*)(void* context, std::uint32_t property, std::uint32_t scope, std::uint32_t element);
using AudioRenderProc = OSStatus (*)(void* context, std::uint32_t* flags, const AudioTimeStamp* timeStamp,
                                     std::uint32_t bus, std::uint32_t frames, AudioBuffer* list);

// The input callback record of AudioUnitProperty::setInputCallback, 16 bytes.
struct AudioRenderCallback {
  AudioRenderProc proc = nullptr;
  void* context = nullptr;
};
static_assert(sizeof(AudioRenderCallback) == 16);

struct AudioComponentDescription {
  std::uint32_t type = 0;
  std::uint32_t subtype = 0;
  std::uint32_t manufacturer = 0;
  std::uint32_t flags = 0;
  std::uint32_t flagsMask = 0;
};

namespace AudioComponentKind {
inline constexpr std::uint32_t output = fourCharCode("auou");
inline constexpr std::uint32_t halOutput = fourCharCode("ahal");
inline constexpr std::uint32_t systemManufacturer = fourCharCode("appl");
}  // namespace AudioComponentKind

// An instance of an audio unit. Its render runs on the bound device's I/O
// thread; destroying the instance disposes it.
class AudioUnit {
 public:
  virtual ~AudioUnit() = default;
  virtual OSStatus setProperty(std::uint32_t property, std::uint32_t scope, std::uint32_t element, const void* data,
                               std::uint32_t size) = 0;
  // `size` holds the room in `data` and answers the bytes written.
  virtual OSStatus getProperty(std::uint32_t property, std::uint32_t scope, std::uint32_t element, void* data,
                               std::uint32_t& size) = 0;
  virtual OSStatus addPropertyListener(std::uint32_t property, AudioUnitListener listener, void* context) = 0;
  virtual OSStatus removePropertyListener(std::uint32_t property, AudioUnitListener listener, void* context) = 0;
  virtual OSStatus initialize() = 0;
  virtual OSStatus uninitialize() = 0;
  virtual OSStatus start() = 0;
  virtual OSStatus stop() = 0;
  // Pulls `frames` frames of input into `list`; a buffer without data gets
  // the unit's own storage, valid until the next render.
  virtual OSStatus render(std::uint32_t* flags, const AudioTimeStamp& timeStamp, std::uint32_t bus,
                          std::uint32_t frames, std::span<AudioBuffer> list) = 0;
};

// A found audio component.
using AudioComponent = std::uint32_t;

// The audio hardware: every call may come from any thread; listeners run
// on the platform's notification thread.
class AudioHardware {
 public:
  virtual ~AudioHardware() = default;

  virtual OSStatus translateUIDToDevice(std::string_view uid, AudioObjectID& device) = 0;
  virtual OSStatus getUInt32(AudioObjectID object, AudioPropertyAddress address, std::uint32_t& value) = 0;
  virtual OSStatus getFloat64(AudioObjectID object, AudioPropertyAddress address, double& value) = 0;
  virtual OSStatus addPropertyListener(AudioObjectID object, AudioPropertyAddress address, AudioObjectListener listener,
                                       void* context) = 0;
  virtual OSStatus removePropertyListener(AudioObjectID object, AudioPropertyAddress address,
                                          AudioObjectListener listener, void* context) = 0;

  // The next component after `after` (none: from the start) that matches.
  virtual std::optional<AudioComponent> findNextComponent(std::optional<AudioComponent> after,
                                                          const AudioComponentDescription& description) = 0;
  // A new instance; the status answers why there is none.
  virtual OSStatus newInstance(AudioComponent component, std::unique_ptr<AudioUnit>& instance) = 0;

  // The host clock's ticks, and their conversion to nanoseconds.
  virtual std::uint64_t currentHostTime() const = 0;
  virtual std::uint64_t hostTimeToNanos(std::uint64_t hostTime) const = 0;
};

}  // namespace VelunorPlatform

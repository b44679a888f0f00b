#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Audio/audio_hardware.hpp"
#include "VelunorPlatform/Base/platform_error.hpp"
#include "VelunorPlatform/Threads/serial_queue.hpp"

namespace VelunorPlatform {

// The capture layer above the audio hardware: capture devices, sessions
// with a device input and an audio data output, sample buffers, the
// capture notifications and the microphone authorisation. Its errors are
// PlatformErrors of ErrorDomain::captureDevice.
namespace CaptureError {
inline constexpr std::int64_t applicationNotAuthorized = -11852;
inline constexpr std::int64_t deviceInUseByAnotherApplication = -11815;
inline constexpr std::int64_t deviceAlreadyUsedByAnotherSession = -11804;
inline constexpr std::int64_t deviceNotConnected = -11814;
inline constexpr std::int64_t deviceWasDisconnected = -11808;
inline constexpr std::int64_t mediaServicesWereReset = -11819;
}  // namespace CaptureError

namespace AudioTransport {
inline constexpr std::uint32_t builtIn = fourCharCode("bltn");
inline constexpr std::uint32_t usb = fourCharCode("usb ");
inline constexpr std::uint32_t bluetooth = fourCharCode("blue");
}  // namespace AudioTransport

enum class CaptureDeviceType { microphone, external };
enum class CaptureDevicePosition { unspecified, front, back };

// Authorisation statuses as the platform numbers them.
namespace CaptureAuthorizationStatus {
inline constexpr std::int64_t notDetermined = 0;
inline constexpr std::int64_t restricted = 1;
inline constexpr std::int64_t denied = 2;
inline constexpr std::int64_t authorized = 3;
}  // namespace CaptureAuthorizationStatus

// The notifications of the capture layer.
namespace CaptureNotification {
inline constexpr std::string_view deviceWasConnected = "capture.deviceWasConnected";
inline constexpr std::string_view deviceWasDisconnected = "capture.deviceWasDisconnected";
inline constexpr std::string_view sessionRuntimeError = "capture.sessionRuntimeError";
inline constexpr std::string_view sessionDidStopRunning = "capture.sessionDidStopRunning";
}  // namespace CaptureNotification

class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;
  virtual std::string uniqueID() const = 0;
  virtual std::string localizedName() const = 0;
  virtual std::uint32_t transportType() const = 0;
  virtual bool isConnected() const = 0;
};

class CaptureDeviceInput {
 public:
  virtual ~CaptureDeviceInput() = default;
  virtual std::shared_ptr<CaptureDevice> device() const = 0;
};

// A delivered buffer of samples: its format, its sample count and its
// buffer list, valid while the buffer is.
class SampleBuffer {
 public:
  virtual ~SampleBuffer() = default;
  virtual std::optional<AudioStreamDescription> streamDescription() const = 0;
  virtual std::int64_t sampleCount() const = 0;
  virtual std::expected<std::span<const AudioBuffer>, OSStatus> audioBufferList() const = 0;
};

// The receiver of an audio data output's buffers, called on its queue.
class SampleBufferDelegate {
 public:
  virtual ~SampleBufferDelegate() = default;
  virtual void didOutput(const SampleBuffer& buffer) = 0;
};

class AudioDataOutput {
 public:
  virtual ~AudioDataOutput() = default;
  // The output holds the delegate weakly; none clears it.
  virtual void setSampleBufferDelegate(std::shared_ptr<SampleBufferDelegate> delegate, SerialQueue* queue) = 0;
};

class CaptureSession {
 public:
  virtual ~CaptureSession() = default;
  virtual void beginConfiguration() = 0;
  virtual bool canAddInput(const CaptureDeviceInput& input) = 0;
  virtual void addInput(std::shared_ptr<CaptureDeviceInput> input) = 0;
  virtual bool canAddOutput(const AudioDataOutput& output) = 0;
  virtual void addOutput(std::shared_ptr<AudioDataOutput> output) = 0;
  virtual void commitConfiguration() = 0;
  // Blocking calls: they return once the session runs, or stopped.
  virtual void startRunning() = 0;
  virtual void stopRunning() = 0;
  virtual bool isRunning() const = 0;
  virtual std::vector<std::shared_ptr<CaptureDeviceInput>> inputs() const = 0;
  virtual void removeInput(const std::shared_ptr<CaptureDeviceInput>& input) = 0;
  virtual std::vector<std::shared_ptr<AudioDataOutput>> outputs() const = 0;
  virtual void removeOutput(const std::shared_ptr<AudioDataOutput>& output) = 0;
};

// One posted notification: its name, the object it is about (a device or a
// session, compared by identity) and, for a runtime error, the error the
// user information holds under the session-error key when it holds one.
struct CaptureNotice {
  std::string_view name;
  const void* object = nullptr;
  std::optional<PlatformError> error;
};

// Where an observer's block runs: on the posting thread, or on the main
// queue.
enum class NoticeDelivery { postingThread, mainQueue };

class CaptureNotificationCenter {
 public:
  using Token = std::uint64_t;
  virtual ~CaptureNotificationCenter() = default;
  // Observes the notification about `object` (null: about any object).
  virtual Token addObserver(std::string_view name, const void* object, NoticeDelivery delivery,
                            std::function<void(const CaptureNotice&)> block) = 0;
  virtual void removeObserver(Token token) = 0;
};

class CaptureDevices {
 public:
  virtual ~CaptureDevices() = default;

  // Main thread.
  virtual std::vector<std::shared_ptr<CaptureDevice>> discover(std::span<const CaptureDeviceType> types,
                                                               CaptureDevicePosition position) = 0;
  virtual std::shared_ptr<CaptureDevice> defaultAudioDevice() = 0;
  virtual std::shared_ptr<CaptureDevice> device(std::string_view uniqueID) = 0;
  virtual std::expected<std::shared_ptr<CaptureDeviceInput>, PlatformError> makeInput(
      const std::shared_ptr<CaptureDevice>& device) = 0;
  virtual std::shared_ptr<CaptureSession> makeSession() = 0;
  virtual std::shared_ptr<AudioDataOutput> makeAudioDataOutput() = 0;
  // The process's default centre.
  virtual CaptureNotificationCenter& center() = 0;

  // Any thread. The request shows the system's prompt when the status is
  // not determined and calls the completion, on a thread of the platform's,
  // with whether access is granted.
  virtual std::int64_t authorizationStatus() const = 0;
  virtual void requestAccess(std::move_only_function<void(bool granted)> completion) = 0;
};

}  // namespace VelunorPlatform

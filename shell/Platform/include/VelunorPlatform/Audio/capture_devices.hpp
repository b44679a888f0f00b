#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Audio/audio_hardware.hpp"

namespace VelunorPlatform {

// The capture devices above the audio hardware: the microphones with their
// facts, the system's default, their comings and goings, and the
// microphone authorisation.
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
}  // namespace CaptureNotification

class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;
  virtual std::string uniqueID() const = 0;
  virtual std::string localizedName() const = 0;
  virtual std::uint32_t transportType() const = 0;
  virtual bool isConnected() const = 0;
};

// One posted notification: its name and the device it is about, compared
// by identity.
struct CaptureNotice {
  std::string_view name;
  const void* object = nullptr;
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
  // The process's default centre.
  virtual CaptureNotificationCenter& center() = 0;

  // Any thread. The request shows the system's prompt when the status is
  // not determined and calls the completion, on a thread of the platform's,
  // with whether access is granted.
  virtual std::int64_t authorizationStatus() const = 0;
  virtual void requestAccess(std::move_only_function<void(bool granted)> completion) = 0;
};

}  // namespace VelunorPlatform

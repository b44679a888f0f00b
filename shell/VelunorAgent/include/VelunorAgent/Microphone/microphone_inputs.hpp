#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "VelunorAgent/Microphone/microphone_input_list.hpp"
#include "VelunorPlatform/Audio/capture_devices.hpp"

namespace VelunorAgent {

// The inputs the user can choose, and a signal when devices come and go.
class MicrophoneInputs {
 public:
  virtual ~MicrophoneInputs() = default;
  virtual MicrophoneInputList available() = 0;
  // The handler is only told that something changed; it asks available().
  virtual void start(std::function<void()> handler) = 0;
  virtual void stop() = 0;
};

// The observer tokens of a running observation, shared by every copy.
struct InputObservation {
  std::vector<VelunorPlatform::CaptureNotificationCenter::Token> tokens;
};

// The input list over the platform's capture devices. Main thread only.
class SystemMicrophoneInputs final : public MicrophoneInputs {
 public:
  // Reads the list by discover() over the devices, observes their centre.
  explicit SystemMicrophoneInputs(VelunorPlatform::CaptureDevices& devices);
  SystemMicrophoneInputs(std::function<MicrophoneInputList()> read, VelunorPlatform::CaptureNotificationCenter& center);

  MicrophoneInputList available() override;
  // Does nothing while observing already.
  void start(std::function<void()> handler) override;
  void stop() override;

  // The microphones and external devices, their UIDs checked, and the
  // system's default.
  static MicrophoneInputList discover(VelunorPlatform::CaptureDevices& devices);

  // The notifications observed, in this order.
  static constexpr std::array<std::string_view, 2> names{VelunorPlatform::CaptureNotification::deviceWasConnected,
                                                         VelunorPlatform::CaptureNotification::deviceWasDisconnected};

 private:
  std::function<MicrophoneInputList()> read_;
  VelunorPlatform::CaptureNotificationCenter* center_;
  std::shared_ptr<InputObservation> observation_;
};

}  // namespace VelunorAgent

#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "VelunorAgent/Microphone/microphone_input_list.hpp"
#include "VelunorPlatform/Audio/sound_sources.hpp"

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

// The watch of a running observation, shared by every copy.
struct InputObservation {
  std::optional<VelunorPlatform::SoundSources::Watch> watch;
};

// The input list over the platform's sound sources. Main thread only.
class SystemMicrophoneInputs final : public MicrophoneInputs {
 public:
  explicit SystemMicrophoneInputs(VelunorPlatform::SoundSources& sources);

  MicrophoneInputList available() override;
  // Does nothing while observing already.
  void start(std::function<void()> handler) override;
  void stop() override;

  // Every source whose name is an input UID, shown by its description, and
  // the server's default source.
  static MicrophoneInputList discover(VelunorPlatform::SoundSources& sources);

 private:
  VelunorPlatform::SoundSources* sources_;
  std::shared_ptr<InputObservation> observation_;
};

}  // namespace VelunorAgent

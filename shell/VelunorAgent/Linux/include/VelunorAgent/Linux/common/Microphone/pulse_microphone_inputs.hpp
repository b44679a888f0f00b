#pragma once

#include <functional>
#include <memory>

#include "VelunorAgent/Linux/common/Microphone/pulse_server.hpp"
#include "VelunorAgent/Microphone/microphone_inputs.hpp"

namespace VelunorAgent::Linux {

// The sound server's sources as the inputs the user can choose: every
// source but the monitors of outputs, by the source's name, shown by its
// description, the server's default source as the system's default. The
// list is kept from the server's change events, so available() answers at
// once from what the server last said (empty before its first answer and
// while there is no server); a change of it reaches the handler on the main
// queue. Main thread.
class PulseMicrophoneInputs final : public MicrophoneInputs {
 public:
  explicit PulseMicrophoneInputs(PulseServer& server);
  ~PulseMicrophoneInputs() override;

  MicrophoneInputList available() override;
  void start(std::function<void()> handler) override;
  void stop() override;

  struct State;

 private:
  void follow();

  PulseServer* server_;
  std::shared_ptr<State> state_;
};

}  // namespace VelunorAgent::Linux

#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Microphone/microphone_input_id.hpp"

namespace VelunorAgent {

// One input the user can choose.
struct MicrophoneInput {
  MicrophoneInputID id;
  std::string name;  // the device's localised name
  bool isBuiltIn = false;
  friend bool operator==(const MicrophoneInput&, const MicrophoneInput&) = default;
};

// Whether input a comes before input b: the built-in one first, then by
// name, then by id. Names and ids compare by their Unicode scalars, without
// normalisation: device names arrive composed.
bool comesBefore(const MicrophoneInput& a, const MicrophoneInput& b) noexcept;

// The inputs in input order, each id once, and the system's default when
// it is one of them.
class MicrophoneInputList {
 public:
  // The empty list: no inputs, no default.
  MicrophoneInputList() = default;
  // Keeps the first input of each id, sorts them stably by input order and
  // keeps the default only when an input has it.
  MicrophoneInputList(std::vector<MicrophoneInput> inputs, std::optional<MicrophoneInputID> systemDefault);

  const std::vector<MicrophoneInput>& inputs() const noexcept { return inputs_; }
  const std::optional<MicrophoneInputID>& systemDefault() const noexcept { return systemDefault_; }
  // The input with that id, if any.
  const MicrophoneInput* input(const MicrophoneInputID& id) const noexcept;

  friend bool operator==(const MicrophoneInputList&, const MicrophoneInputList&) = default;

 private:
  std::vector<MicrophoneInput> inputs_;
  std::optional<MicrophoneInputID> systemDefault_;
};

}  // namespace VelunorAgent

template <>
struct std::hash<VelunorAgent::MicrophoneInput> {
  std::size_t operator()(const VelunorAgent::MicrophoneInput& input) const noexcept;
};

template <>
struct std::hash<VelunorAgent::MicrophoneInputList> {
  std::size_t operator()(const VelunorAgent::MicrophoneInputList& list) const noexcept;
};

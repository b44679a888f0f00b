#pragma once

#include <memory>
#include <optional>
#include <string>

#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/microphone_input_store.hpp"

namespace VelunorPresentation {

// The tag of a pick among the picker's entries: the system default, or one
// input by its id.
std::string pickTag(const VelunorCore::MicrophonePick& pick);

// The microphone picker rows: which input to use, and its live level. Flat,
// as the setup page draws them, the rows sit in a card with a notice card
// below; otherwise, as the settings pane draws them, in pale rows with a
// notice line below, `width` wide when given, else at their natural width.
struct MicrophoneInputRows {
  std::shared_ptr<MicrophoneInputStore> rows;
  std::optional<double> width;
  bool flat = false;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation

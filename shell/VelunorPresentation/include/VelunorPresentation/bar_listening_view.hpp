#pragma once

#include <vector>

#include "VelunorCore/generated/bar_and_menu.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"

// The looks of the bar while a dictation runs: listening, writing and the
// preview of a replacement wording. None has a button.
namespace VelunorPresentation {

struct BarListeningView {
  VelunorCore::BarListening listening;
  float level = 0;
  // Confirmed words in the settled colour, then the provisional ones.
  static std::vector<VelunorPlatform::Views::TextRun> say(const VelunorCore::BarListening& listening);
  VelunorPlatform::Views::Node body() const;
};

struct BarWritingView {
  VelunorCore::BarWriting writing;
  VelunorPlatform::Views::Node body() const;
};

struct BarPreviewView {
  VelunorCore::BarPreview preview;
  // The wording in bold, then the fragment it replaces.
  static std::vector<VelunorPlatform::Views::TextRun> say(const VelunorCore::BarPreview& preview);
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation

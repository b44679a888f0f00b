#pragma once

#include <string>

#include "VelunorCore/generated/screen_shared.hpp"

namespace VelunorPresentation::Testing {

// A screen intent for the kit's tests: its name, and whether it cancels.
struct KitIntent {
  std::string name;
  bool cancel = false;
  friend bool operator==(const KitIntent&, const KitIntent&) = default;
};
inline bool isCancel(const KitIntent& intent) { return intent.cancel; }

inline VelunorCore::TextSegment plain(std::string text) { return {VelunorCore::TextSegment::text{std::move(text)}}; }
inline VelunorCore::TextSegment key(std::string name) { return {VelunorCore::TextSegment::key{std::move(name)}}; }

}  // namespace VelunorPresentation::Testing

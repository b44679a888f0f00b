#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace VelunorAgent {

// A microphone by its audio device UID. Only the checking constructor
// makes one: the text is not empty, at most maximumBytes bytes of UTF-8
// and holds no control or format character. Ordered by its bytes, which
// is the order of its Unicode scalars.
class MicrophoneInputID {
 public:
  static constexpr std::size_t maximumBytes = 512;

  // Nothing for an empty or too long text, for one that is not UTF-8, or
  // for one with a control or format character.
  static std::optional<MicrophoneInputID> checked(std::string_view text);

  const std::string& rawValue() const noexcept { return rawValue_; }

  friend bool operator==(const MicrophoneInputID&, const MicrophoneInputID&) = default;
  friend std::strong_ordering operator<=>(const MicrophoneInputID&, const MicrophoneInputID&) = default;

 private:
  explicit MicrophoneInputID(std::string rawValue) : rawValue_(std::move(rawValue)) {}
  std::string rawValue_;
};

}  // namespace VelunorAgent

template <>
struct std::hash<VelunorAgent::MicrophoneInputID> {
  std::size_t operator()(const VelunorAgent::MicrophoneInputID& id) const noexcept {
    return std::hash<std::string>{}(id.rawValue());
  }
};

#include "velunor/audio/microphone/inputs.hpp"

#include <algorithm>
#include <set>
#include <tuple>

namespace velunor::audio::microphone {

MicrophoneInputList MicrophoneInputList::create(std::vector<MicrophoneInput> reported,
                                                std::optional<MicrophoneInputId> system_default) {
  MicrophoneInputList list;
  std::set<MicrophoneInputId> seen;
  for (MicrophoneInput& input : reported) {
    if (seen.insert(input.id).second) {
      list.inputs_.push_back(std::move(input));
    }
  }
  // std::string orders by unsigned bytes, without case folding or locale.
  std::stable_sort(list.inputs_.begin(), list.inputs_.end(), [](const MicrophoneInput& a, const MicrophoneInput& b) {
    return std::tie(b.is_built_in, a.name, a.id) < std::tie(a.is_built_in, b.name, b.id);
  });
  if (system_default && seen.contains(*system_default)) {
    list.system_default_ = std::move(system_default);
  }
  return list;
}

const MicrophoneInput* MicrophoneInputList::input(const MicrophoneInputId& id) const noexcept {
  const auto it =
      std::find_if(inputs_.begin(), inputs_.end(), [&](const MicrophoneInput& input) { return input.id == id; });
  return it == inputs_.end() ? nullptr : &*it;
}

}  // namespace velunor::audio::microphone

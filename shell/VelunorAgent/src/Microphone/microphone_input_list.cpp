#include "VelunorAgent/Microphone/microphone_input_list.hpp"

#include <algorithm>
#include <unordered_set>

namespace VelunorAgent {

namespace {
std::size_t combine(std::size_t seed, std::size_t value) noexcept {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
}  // namespace

bool comesBefore(const MicrophoneInput& a, const MicrophoneInput& b) noexcept {
  if (a.isBuiltIn != b.isBuiltIn) return a.isBuiltIn;
  if (a.name != b.name) return a.name < b.name;
  return a.id < b.id;
}

MicrophoneInputList::MicrophoneInputList(std::vector<MicrophoneInput> inputs,
                                         std::optional<MicrophoneInputID> systemDefault) {
  std::unordered_set<MicrophoneInputID> seen;
  for (auto& input : inputs)
    if (seen.insert(input.id).second) inputs_.push_back(std::move(input));
  std::ranges::stable_sort(inputs_, comesBefore);
  if (systemDefault && input(*systemDefault) != nullptr) systemDefault_ = std::move(systemDefault);
}

const MicrophoneInput* MicrophoneInputList::input(const MicrophoneInputID& id) const noexcept {
  const auto found = std::ranges::find(inputs_, id, &MicrophoneInput::id);
  return found == inputs_.end() ? nullptr : &*found;
}

}  // namespace VelunorAgent

std::size_t std::hash<VelunorAgent::MicrophoneInput>::operator()(
    const VelunorAgent::MicrophoneInput& input) const noexcept {
  std::size_t seed = std::hash<VelunorAgent::MicrophoneInputID>{}(input.id);
  seed = VelunorAgent::combine(seed, std::hash<std::string>{}(input.name));
  return VelunorAgent::combine(seed, input.isBuiltIn ? 1 : 0);
}

std::size_t std::hash<VelunorAgent::MicrophoneInputList>::operator()(
    const VelunorAgent::MicrophoneInputList& list) const noexcept {
  std::size_t seed = list.inputs().size();
  for (const auto& input : list.inputs())
    seed = VelunorAgent::combine(seed, std::hash<VelunorAgent::MicrophoneInput>{}(input));
  if (list.systemDefault())
    seed = VelunorAgent::combine(seed, std::hash<VelunorAgent::MicrophoneInputID>{}(*list.systemDefault()));
  return seed;
}

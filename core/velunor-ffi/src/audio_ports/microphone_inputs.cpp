// The platform's microphone inputs keep their identifier in a type of its
// own, and the list keeps its order and uniqueness through its constructor:
// a list read from the shell is built by it, as any reported list is.

#include <utility>
#include <vector>

#include "velunor/ffi/generated/audio_ports_converters.hpp"

namespace velunor::ffi {

using audio::microphone::MicrophoneInput;
using audio::microphone::MicrophoneInputId;
using audio::microphone::MicrophoneInputList;

void Converter<MicrophoneInput>::write(const MicrophoneInput& value, ByteWriter& out) {
  out.put_string(value.id.value);
  out.put_string(value.name);
  out.put_bool(value.is_built_in);
}

std::optional<MicrophoneInput> Converter<MicrophoneInput>::read(ByteReader& in) {
  auto id = in.read_string();
  if (!id) return std::nullopt;
  auto name = in.read_string();
  if (!name) return std::nullopt;
  const auto built_in = in.read_bool();
  if (!built_in) return std::nullopt;
  return MicrophoneInput{MicrophoneInputId{std::move(*id)}, std::move(*name), *built_in};
}

void Converter<MicrophoneInputList>::write(const MicrophoneInputList& value, ByteWriter& out) {
  out.put_count(value.inputs().size());
  for (const auto& input : value.inputs()) Converter<MicrophoneInput>::write(input, out);
  out.put_tag(value.system_default().has_value());
  if (value.system_default()) out.put_string(value.system_default()->value);
}

std::optional<MicrophoneInputList> Converter<MicrophoneInputList>::read(ByteReader& in) {
  const auto count = in.read_count();
  if (!count) return std::nullopt;
  std::vector<MicrophoneInput> inputs;
  // An input takes at least its two lengths and its flag.
  inputs.reserve(in.reservable(*count, 9));
  for (std::size_t i = 0; i < *count; ++i) {
    auto input = Converter<MicrophoneInput>::read(in);
    if (!input) return std::nullopt;
    inputs.push_back(std::move(*input));
  }
  const auto present = in.read_tag();
  if (!present) return std::nullopt;
  std::optional<MicrophoneInputId> system_default;
  if (*present) {
    auto id = in.read_string();
    if (!id) return std::nullopt;
    system_default = MicrophoneInputId{std::move(*id)};
  }
  return MicrophoneInputList::create(std::move(inputs), std::move(system_default));
}

}  // namespace velunor::ffi

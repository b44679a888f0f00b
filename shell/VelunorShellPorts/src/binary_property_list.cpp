#include "VelunorShellPorts/binary_property_list.hpp"

namespace VelunorShellPorts {

namespace {

using Bytes = std::vector<std::uint8_t>;

void appendBigEndian(Bytes& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The fewest of 1, 2, 4 or 8 bytes that hold the value.
std::size_t widthOf(std::uint64_t value) {
  if (value <= 0xFF) return 1;
  if (value <= 0xFFFF) return 2;
  if (value <= 0xFFFFFFFF) return 4;
  return 8;
}

}  // namespace

std::optional<Bytes> binaryPropertyListOfText(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 0x7F) return std::nullopt;
  }
  Bytes out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  const std::size_t objectOffset = out.size();
  // An ASCII string object: its marker with the length in the low nibble,
  // or 0xF there and the length as an integer object after it.
  if (text.size() < 0xF) {
    out.push_back(static_cast<std::uint8_t>(0x50 | text.size()));
  } else {
    out.push_back(0x5F);
    const auto width = widthOf(text.size());
    out.push_back(static_cast<std::uint8_t>(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3)));
    appendBigEndian(out, text.size(), width);
  }
  out.insert(out.end(), text.begin(), text.end());
  // The offset table: one entry, the object's offset.
  const std::size_t tableOffset = out.size();
  const auto offsetWidth = widthOf(objectOffset);
  appendBigEndian(out, objectOffset, offsetWidth);
  // The trailer: six unused bytes, the offset and reference widths, the
  // object count, the top object and where the offset table starts.
  out.insert(out.end(), 6, 0);
  out.push_back(static_cast<std::uint8_t>(offsetWidth));
  out.push_back(1);
  appendBigEndian(out, 1, 8);
  appendBigEndian(out, 0, 8);
  appendBigEndian(out, tableOffset, 8);
  return out;
}

}  // namespace VelunorShellPorts

#include <utility>

#include "VelunorCore/boundary_converter.hpp"
#include "VelunorShellSupport/client_names.hpp"

namespace VelunorCore {

namespace {

// How many bytes the UTF-8 sequence at the start of bytes takes, and
// whether it is well formed; an ill-formed one takes its maximal prefix
// that could have begun a sequence (at least its first byte).
std::pair<std::size_t, bool> scan(std::span<const std::uint8_t> bytes) {
  const auto lead = bytes[0];
  if (lead < 0x80) return {1, true};
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto lo = i == 1 ? low : std::uint8_t{0x80};
    const auto hi = i == 1 ? high : std::uint8_t{0xBF};
    if (i >= bytes.size() || bytes[i] < lo || bytes[i] > hi) return {i, false};
  }
  return {length, true};
}

}  // namespace

std::string decodeUtf8Repairing(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto [length, valid] = scan(bytes);
    if (valid) {
      text.append(reinterpret_cast<const char*>(bytes.data()), length);
    } else {
      text += "\xEF\xBF\xBD";
    }
    bytes = bytes.subspan(length);
  }
  return text;
}

const std::uint8_t* BoundaryReader::take(std::size_t count) {
  if (remaining() < count) throw BoundaryInternalError(BoundaryInternalError::Kind::bufferOverflow);
  const auto* at = bytes_.data() + offset_;
  offset_ += count;
  return at;
}

double BoundaryReader::readDuration() {
  if (remaining() < 12) throw BoundaryInternalError(BoundaryInternalError::Kind::bufferOverflow);
  const auto seconds = readInt<std::uint64_t>();
  const auto nanoseconds = readInt<std::uint32_t>();
  return static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1'000'000'000.0;
}

std::string BoundaryReader::readString() {
  const auto start = offset_;
  const auto count = readCount();
  if (remaining() < count) {
    offset_ = start;
    throw BoundaryInternalError(BoundaryInternalError::Kind::bufferOverflow);
  }
  return decodeUtf8Repairing(std::span(take(count), count));
}

std::vector<std::uint8_t> BoundaryReader::readData() {
  const auto start = offset_;
  const auto count = readCount();
  if (remaining() < count) {
    offset_ = start;
    throw BoundaryInternalError(BoundaryInternalError::Kind::bufferOverflow);
  }
  const auto* at = take(count);
  return std::vector<std::uint8_t>(at, at + count);
}

std::string BoundaryReader::readRest() {
  const auto count = remaining();
  return decodeUtf8Repairing(std::span(take(count), count));
}

bool BoundaryReader::readTag() {
  const auto tag = readInt<std::uint8_t>();
  if (tag > 1) {
    --offset_;
    throw BoundaryInternalError(BoundaryInternalError::Kind::unexpectedOptionalTag);
  }
  return tag == 1;
}

std::size_t BoundaryReader::readCount() {
  const auto count = readInt<std::int32_t>();
  if (count < 0) {
    offset_ -= 4;
    throw BoundaryInternalError(BoundaryInternalError::Kind::bufferOverflow);
  }
  return static_cast<std::size_t>(count);
}

std::size_t BoundaryReader::readNameIn(std::span<const std::string_view> names, std::string_view type) {
  return VelunorShellSupport::detail::positionOf(names, type, readString());
}

BoundaryReader::Nesting::Nesting(BoundaryReader& reader) : reader_(reader) {
  if (reader_.depth_ >= maxDepth) throw BoundaryInternalError(BoundaryInternalError::Kind::bufferOverflow);
  ++reader_.depth_;
}

void unexpectedEnumCase(std::string_view /*type*/, std::int32_t /*number*/) {
  throw BoundaryInternalError(BoundaryInternalError::Kind::unexpectedEnumCase);
}

}  // namespace VelunorCore

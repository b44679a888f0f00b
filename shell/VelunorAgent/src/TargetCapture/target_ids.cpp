#include "VelunorAgent/TargetCapture/target_ids.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <random>

namespace VelunorAgent {

TargetIdSource randomTargetIds() {
  auto device = std::make_shared<std::random_device>();
  return [device] {
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
      const auto word = (*device)();
      for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // the standard variant
    static constexpr char digits[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
      id += digits[bytes[i] >> 4];
      id += digits[bytes[i] & 0x0F];
    }
    return id;
  };
}

}  // namespace VelunorAgent

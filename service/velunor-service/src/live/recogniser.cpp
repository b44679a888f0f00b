#include "velunor/service/live/recogniser.hpp"

namespace velunor::service::live {

std::vector<std::int16_t> pcm_samples(std::span<const std::uint8_t> pcm) {
  std::vector<std::int16_t> samples(pcm.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[2 * i]) |
                                           static_cast<std::uint16_t>(pcm[2 * i + 1]) << 8);
  }
  return samples;
}

}  // namespace velunor::service::live

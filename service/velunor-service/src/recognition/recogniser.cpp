#include "velunor/service/recognition/recogniser.hpp"

#include <mutex>

namespace velunor::service::recognition {

std::vector<std::int16_t> pcm_samples(std::span<const std::uint8_t> pcm) {
  std::vector<std::int16_t> samples(pcm.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[2 * i]) |
                                           static_cast<std::uint16_t>(pcm[2 * i + 1]) << 8);
  }
  return samples;
}

RecogniserFactory with_fallback(RecogniserFactory first, RecogniserFactory second,
                                std::function<void(const std::string&)> told) {
  struct State {
    std::mutex mutex;
    bool failed = false;
  };
  auto state = std::make_shared<State>();
  return [state, first = std::move(first), second = std::move(second),
          told = std::move(told)]() -> std::expected<std::unique_ptr<Recogniser>, std::string> {
    {
      std::lock_guard lock(state->mutex);
      if (!state->failed) {
        auto made = first();
        if (made) return made;
        state->failed = true;
        if (told) told(made.error());
      }
    }
    return second();
  };
}

}  // namespace velunor::service::recognition

#include "recognition/beam_search.hpp"

#include <algorithm>

namespace velunor::service::recognition {

std::optional<Beam> beam_search(std::size_t width, std::int32_t end, std::size_t most, const BeamModel& model) {
  if (most == 0) return Beam{};
  std::vector<Beam> going{Beam{}};
  std::vector<Beam> finished;
  while (true) {
    struct Next {
      double log_probability;
      std::size_t from;
      std::int32_t token;
    };
    std::vector<Next> next;
    for (std::size_t i = 0; i < going.size(); ++i)
      for (const auto& follower : model.followers(i, going[i].tokens))
        next.push_back({going[i].log_probability + follower.log_probability, i, follower.token});
    // The likeliest first; among equals, in the order they came.
    std::stable_sort(next.begin(), next.end(),
                     [](const Next& a, const Next& b) { return a.log_probability > b.log_probability; });
    std::vector<Beam> following;
    std::vector<std::size_t> from;
    for (const auto& candidate : next) {
      if (candidate.token == end) {
        if (finished.size() < width) finished.push_back({going[candidate.from].tokens, candidate.log_probability});
        continue;
      }
      following.push_back({going[candidate.from].tokens, candidate.log_probability});
      following.back().tokens.push_back(candidate.token);
      from.push_back(candidate.from);
      if (following.size() == width) break;
    }
    going = std::move(following);
    if (finished.size() >= width || going.empty() || going.front().tokens.size() >= most) break;
    if (!model.moved(from, going)) return std::nullopt;
  }
  for (auto& beam : going) {
    if (finished.size() >= width) break;
    finished.push_back(std::move(beam));
  }
  if (finished.empty()) return Beam{};
  const auto score = [](const Beam& beam) {
    return beam.log_probability / static_cast<double>(std::max<std::size_t>(1, beam.tokens.size()));
  };
  return *std::max_element(finished.begin(), finished.end(),
                           [&](const Beam& a, const Beam& b) { return score(a) < score(b); });
}

}  // namespace velunor::service::recognition

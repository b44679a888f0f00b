#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace velunor::service::recognition {

// A way through a model's tokens and the sum of their log shares (the end
// of text's included when it ended).
struct Beam {
  std::vector<std::int32_t> tokens;
  double log_probability = 0;
};

// A token that may follow a sequence, and the log of the share the model
// gives it there.
struct Follower {
  std::int32_t token = 0;
  double log_probability = 0;
};

// What a beam search asks of the model it searches.
struct BeamModel {
  // The likeliest tokens after the sequence going on at `index` (those
  // the search is told of last), best first: as many as the beam, and one
  // more.
  std::function<std::vector<Follower>(std::size_t index, std::span<const std::int32_t> tokens)> followers;
  // The sequences going on now, each the one before at `from[i]` followed
  // by one more token: the model's state moves on with them. False when
  // the search is to stop, writing nothing.
  std::function<bool(std::span<const std::size_t> from, std::span<const Beam> going)> moved;
};

// A beam search of `width` ways from an empty sequence: at each step every
// sequence going on is followed by its likeliest tokens, and of all of
// those the `width` likeliest by their sums go on, a sequence followed by
// the end of text (`end`, left out of its tokens) among them finishing,
// until `width` sequences have finished or the sequences reach `most`
// tokens. Of the finished ones (with, when fewer than `width` finished,
// the likeliest of those going on), the one whose sum is highest over its
// tokens' count. Nothing when the model said to stop.
std::optional<Beam> beam_search(std::size_t width, std::int32_t end, std::size_t most, const BeamModel& model);

}  // namespace velunor::service::recognition

#include "recognition/transcript_check.hpp"

#include <zlib.h>

#include <algorithm>

namespace velunor::service::recognition {

double compression_ratio(std::string_view text) {
  if (text.empty()) return 0;
  auto room = compressBound(static_cast<uLong>(text.size()));
  std::vector<Bytef> packed(room);
  if (compress(packed.data(), &room, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size())) !=
          Z_OK ||
      room == 0)
    return 0;
  return static_cast<double>(text.size()) / static_cast<double>(room);
}

std::vector<std::int32_t> without_repeated_end(std::span<const std::int32_t> tokens) {
  constexpr std::size_t kLeastRepeated = 6;
  std::size_t kept = tokens.size();
  // The last saying may end in another mark than those before it ("A, A,
  // A."): the tokens less their last are looked at too.
  for (const std::size_t n : {tokens.size(), tokens.empty() ? std::size_t{0} : tokens.size() - 1}) {
    for (std::size_t period = 1; period * 3 <= n + 1; ++period) {
      // The tokens at the end that each equal the token a period before;
      // the first saying has no separator before it, so three sayings
      // repeat one token short of two periods.
      std::size_t repeated = 0;
      while (repeated + period < n && tokens[n - 1 - repeated] == tokens[n - 1 - repeated - period]) ++repeated;
      if (repeated + 1 >= 2 * period && repeated >= kLeastRepeated) kept = std::min(kept, n - repeated);
    }
  }
  return {tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(kept)};
}

}  // namespace velunor::service::recognition

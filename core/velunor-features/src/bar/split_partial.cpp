#include "velunor/features/bar/split_partial.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velunor::features::bar {

namespace {

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t at = 0;
  std::optional<std::int32_t> word_start;
  while (at < length) {
    const std::int32_t before = at;
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    // An ill-formed byte (c < 0) is part of a word, never a separator.
    const bool separator = c >= 0 && u_isUWhiteSpace(c) != 0;
    if (separator) {
      if (word_start) {
        words.push_back(
            text.substr(static_cast<std::size_t>(*word_start), static_cast<std::size_t>(before - *word_start)));
        word_start.reset();
      }
    } else if (!word_start) {
      word_start = before;
    }
  }
  if (word_start) words.push_back(text.substr(static_cast<std::size_t>(*word_start)));
  return words;
}

std::string joined(const std::vector<std::string_view>& words, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) text += ' ';
    text += words[i];
  }
  return text;
}

}  // namespace

BarPartial split_partial(std::string_view text, std::optional<std::string_view> previous) {
  const std::vector<std::string_view> words = words_of(text);
  std::size_t shared = 0;
  if (previous) {
    const std::vector<std::string_view> before = words_of(*previous);
    while (shared < words.size() && shared < before.size() && words[shared] == before[shared]) ++shared;
  }
  return BarPartial{.confirmed = joined(words, 0, shared), .unconfirmed = joined(words, shared, words.size())};
}

}  // namespace velunor::features::bar

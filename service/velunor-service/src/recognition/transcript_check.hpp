#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/whisper_tokenizer.hpp"

namespace velunor::service::recognition {

// How many times over a text's bytes compress (zlib at its default
// level): the words of speech compress less than 2.4 times, a text that
// says the same few words over and over ("comma, comma, comma, ...") far
// more.
double compression_ratio(std::string_view text);

// The tokens with the same few tokens said over and over at their end (six
// tokens or more of repeats after the first saying, cut short or not; three
// sayings, or two of six tokens or more) cut to their first saying.
std::vector<std::int32_t> without_repeated_end(std::span<const std::int32_t> tokens);

// The same with the tokens compared as they are said, word by word:
// case-blind, with or without the space before a word, every mark alike,
// and in a saying of six words and marks or more a word a letter off, so
// that "She bought a car, she bought a car, she bought a car." and "we will
// meet at noon. We wil meet at noon." are seen to repeat.
std::vector<std::int32_t> without_repeated_end(std::span<const std::int32_t> tokens, const WhisperTokenizer& tokenizer);

// The words of a text as they are said: its runs of letters, digits and
// apostrophes, in lower case, without the marks between them.
std::vector<std::string> said_words(std::string_view text);

}  // namespace velunor::service::recognition

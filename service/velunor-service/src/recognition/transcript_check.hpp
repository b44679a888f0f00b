#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velunor::service::recognition {

// How many times over a text's bytes compress (zlib at its default
// level): the words of speech compress less than 2.4 times, a text that
// says the same few words over and over ("comma, comma, comma, ...") far
// more.
double compression_ratio(std::string_view text);

// The tokens with the same few tokens said over and over at their end (six
// tokens or more of repeats after the first saying, cut short or not) cut
// to their first saying.
std::vector<std::int32_t> without_repeated_end(std::span<const std::int32_t> tokens);

}  // namespace velunor::service::recognition

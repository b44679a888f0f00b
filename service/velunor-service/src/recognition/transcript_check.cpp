#include "recognition/transcript_check.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <string>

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

namespace {

// Fewer units than this repeated are not told from speech that says a few
// words again.
constexpr std::size_t kLeastRepeated = 6;

// How many of `n` units are kept: all, or up to the first saying of the
// few units repeated at their end, `alike(i, j)` telling whether units i
// and j say the same: three sayings, or two of a saying as long as a
// sentence (nobody dictates a sentence twice running; the model reads its
// audio again).
template <class Alike>
std::size_t kept_before_repeats(std::size_t units, const Alike& alike) {
  std::size_t kept = units;
  // The last saying may end in another mark than those before it ("A, A,
  // A."): the units less their last are looked at too.
  for (const std::size_t n : {units, units == 0 ? std::size_t{0} : units - 1}) {
    for (std::size_t period = 1; period * 2 <= n + 1; ++period) {
      // The units at the end that each say what the unit a period before
      // says; the first saying has no separator before it, so its sayings
      // repeat one unit short of their periods.
      std::size_t repeated = 0;
      while (repeated + period < n && alike(n - 1 - repeated, n - 1 - repeated - period)) ++repeated;
      const std::size_t sayings_after_first = period >= kLeastRepeated ? 1 : 2;
      if (repeated + 1 >= sayings_after_first * period && repeated >= kLeastRepeated)
        kept = std::min(kept, n - repeated);
    }
  }
  return kept;
}

// Whether two words differ by one letter at most (one more, one less or
// one other): a word of a saying read again, drawn a letter off ("wil").
bool a_letter_apart(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1 || a.size() < 2) return a == b;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  // After the first difference the rest is the same, shifted by the letter
  // one has more, or not.
  return a.size() == b.size() ? a.substr(std::min(i + 1, a.size())) == b.substr(std::min(i + 1, b.size()))
                              : a.substr(i) == b.substr(i + 1);
}

bool is_mark(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::ispunct(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

std::vector<std::string> said_words(std::string_view text) {
  std::vector<std::string> words;
  bool inside = false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) == 0 && c != '\'' && byte < 0x80) {
      inside = false;
      continue;
    }
    if (!inside) words.emplace_back();
    inside = true;
    words.back().push_back(static_cast<char>(std::tolower(byte)));
  }
  return words;
}

std::vector<std::int32_t> without_repeated_end(std::span<const std::int32_t> tokens) {
  const auto kept =
      kept_before_repeats(tokens.size(), [&](std::size_t i, std::size_t j) { return tokens[i] == tokens[j]; });
  return {tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(kept)};
}

std::vector<std::int32_t> without_repeated_end(std::span<const std::int32_t> tokens,
                                               const WhisperTokenizer& tokenizer) {
  // The tokens as words and marks, each as it is said: its text in lower
  // case without the space before it, so that a saying that opens its
  // sentence ("She", "Comma", which may be tokens of their own) is the same
  // as one after a comma (" she", " comma"); every mark the same,
  // whichever closes a saying.
  std::vector<std::string> said;
  std::vector<std::size_t> starts;
  bool after_mark = true;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::int32_t one[] = {tokens[i]};
    const auto text = tokenizer.decode(one);
    const bool mark = is_mark(text);
    if (after_mark || mark || text.empty() || text.front() == ' ') {
      said.emplace_back();
      starts.push_back(i);
    }
    after_mark = mark;
    for (const char c : text)
      if (c != ' ' || !said.back().empty())
        said.back().push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (mark) said.back() = ",";
  }
  // In a saying as long as a sentence said twice over, a word may be a
  // letter off; shorter sayings repeat exactly.
  const auto kept = kept_before_repeats(said.size(), [&](std::size_t i, std::size_t j) {
    return said[i] == said[j] || (i - j >= kLeastRepeated && a_letter_apart(said[i], said[j]));
  });
  const auto cut = kept < starts.size() ? starts[kept] : tokens.size();
  return {tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(cut)};
}

}  // namespace velunor::service::recognition

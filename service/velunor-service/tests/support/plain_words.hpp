#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::service::testing {

// The words of a text, lower case, without its punctuation; a hyphen parts
// two words. What was said and what was heard are compared so.
inline std::vector<std::string> plain_words(std::string_view text) {
  std::vector<std::string> words(1);
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '\'') {
      words.back().push_back(static_cast<char>(std::tolower(u)));
    } else if (!words.back().empty()) {
      words.emplace_back();
    }
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

}  // namespace velunor::service::testing

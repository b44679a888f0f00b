#pragma once

#include <string_view>
#include <vector>

// Tables made at build time from word lists Debian ships (generate/
// word_tables.py), each sorted by its first member.
namespace velunor::service::text::tables {

struct WordPair {
  std::string_view first;
  std::string_view second;
};

// Words American English spells otherwise than British English, with the
// British spelling: "color" and "colour".
const std::vector<WordPair>& american_british();

// The names and keywords of the emoji, in lower case, and the emoji: "red
// heart" and "heart" are both "❤️".
const std::vector<WordPair>& emoji_names();

}  // namespace velunor::service::text::tables

#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velunor::service::text {

// The words of a trade that general English has not got ("meloxicam",
// "ovariohysterectomy"), and the nearest of them to a word a recogniser
// wrote for one ("miloxicum"): a recogniser that has not learnt a term
// writes it as the English it sounds like.
class ProfessionWords {
 public:
  ProfessionWords() = default;
  // The trade's words from a hunspell dictionary of them (its first line a
  // count, each word's affix flags after a slash), less those of the
  // English word lists (a word a line); files that cannot be read give no
  // words.
  static ProfessionWords read(const std::filesystem::path& trade_dictionary,
                              const std::vector<std::filesystem::path>& english_lists);
  // The medical words of Debian's hunspell-en-med, less SCOWL's English up
  // to its size 80: read once, the first time a dictation asks.
  static const ProfessionWords& medical();

  std::size_t size() const noexcept { return trade_.size(); }
  // The trade's word that the heard word (in lower case, without marks) is
  // a near miss of: it is no English word, and one trade word alone is
  // nearest, at most one letter's change away in a word of up to seven
  // letters and two in a longer one. None for a word the trade or English
  // holds as it is.
  std::optional<std::string> spelling_of(std::string_view heard) const;

 private:
  std::unordered_set<std::string> english_;
  std::unordered_set<std::string> trade_;
  // The trade's words by their first letter.
  std::unordered_map<char, std::vector<std::string>> by_first_;
};

}  // namespace velunor::service::text

#include "text/profession_words.hpp"

#include <algorithm>
#include <fstream>
#include <limits>

namespace velunor::service::text {
namespace {

std::string lower(std::string_view word) {
  std::string out(word);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return out;
}

bool letters_only(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The changes (a letter put in, taken out, replaced, or two swapped) from
// one word to the other, counted up to `most`; above it once more are needed.
std::size_t changes_between(std::string_view a, std::string_view b, std::size_t most) {
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > most) return most + 1;
  std::vector<std::size_t> before(b.size() + 1), row(b.size() + 1), now(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    now[0] = i;
    std::size_t least = now[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t replaced = row[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      now[j] = std::min({row[j] + 1, now[j - 1] + 1, replaced});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) now[j] = std::min(now[j], before[j - 2] + 1);
      least = std::min(least, now[j]);
    }
    if (least > most) return most + 1;
    before.swap(row);
    row.swap(now);
  }
  return row[b.size()];
}

}  // namespace

ProfessionWords ProfessionWords::read(const std::filesystem::path& trade_dictionary,
                                      const std::vector<std::filesystem::path>& english_lists) {
  ProfessionWords words;
  for (const auto& list : english_lists) {
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) words.english_.insert(lower(line));
    }
  }
  std::ifstream in(trade_dictionary);
  std::string line;
  std::getline(in, line);  // the count of words
  while (std::getline(in, line)) {
    const auto word = lower(line.substr(0, line.find('/')));
    // Short words are abbreviations, most of them, which a near miss would
    // take other words for.
    if (word.size() < 6 || !letters_only(word) || words.english_.contains(word)) continue;
    if (words.trade_.insert(word).second) words.by_first_[word.front()].push_back(word);
  }
  return words;
}

const ProfessionWords& ProfessionWords::medical() {
  static const ProfessionWords words = [] {
    std::vector<std::filesystem::path> english;
    for (const char* size : {"10", "20", "35", "40", "50", "55", "60", "70", "80"}) {
      for (const char* list : {"english-words.", "american-words.", "british-words."})
        english.emplace_back(std::string("/usr/share/dict/scowl/") + list + size);
    }
    return read("/usr/share/hunspell/en_med_glut.dic", english);
  }();
  return words;
}

std::optional<std::string> ProfessionWords::spelling_of(std::string_view heard) const {
  const auto word = lower(heard);
  if (word.size() < 6 || !letters_only(word) || english_.contains(word) || trade_.contains(word)) return std::nullopt;
  const auto found = by_first_.find(word.front());
  if (found == by_first_.end()) return std::nullopt;
  const std::size_t most = word.size() > 7 ? 2 : 1;
  std::size_t best = most + 1;
  const std::string* nearest = nullptr;
  bool tied = false;
  for (const auto& candidate : found->second) {
    const auto changes = changes_between(word, candidate, std::min(most, best));
    if (changes < best) {
      best = changes;
      nearest = &candidate;
      tied = false;
    } else if (changes == best && changes <= most) {
      tied = true;
    }
  }
  if (nearest == nullptr || tied || best > most) return std::nullopt;
  return *nearest;
}

}  // namespace velunor::service::text

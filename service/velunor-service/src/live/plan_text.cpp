#include "velunor/service/live/plan_text.hpp"

#include "velunor/protocol/json/scanner.hpp"
#include "velunor/service/store/library.hpp"

namespace velunor::service::live {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::vector<std::string> words_of(std::string_view text, bool folded) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(folded ? lower(c) : c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// A phrase as the words it is heard as, and what replaces them.
struct Replacement {
  std::vector<std::string> heard;
  std::string text;
};

bool matches_at(const std::vector<std::string>& words, std::size_t at, const std::vector<std::string>& heard) {
  if (heard.empty() || at + heard.size() > words.size()) return false;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    if (words[at + i] != heard[i]) return false;
  }
  return true;
}

bool ends_in_punctuation(std::string_view text) {
  if (text.empty()) return false;
  const auto last = static_cast<unsigned char>(text.back());
  // Any character outside ASCII that ends a text (an ellipsis, a closing
  // quote) is taken as its own punctuation.
  if (last >= 0x80) return text.ends_with("\u2026") || text.ends_with("\u201d") || text.ends_with("\u2019");
  return (last >= '!' && last <= '/') || (last >= ':' && last <= '@') || (last >= '[' && last <= '`') ||
         (last >= '{' && last <= '~');
}

std::string member_text(const std::string& document, std::string_view key) {
  auto value = protocol::json::scanner::parse(document);
  if (!value) return {};
  const auto* member = value->get(key);
  return member != nullptr ? member->text().value_or("") : "";
}

}  // namespace

store::Stored<UserPhrases> UserPhrases::of_user(store::Database& db, std::string_view user_id) {
  UserPhrases phrases;
  for (const auto shelf : {store::library::Shelf::dictionary, store::library::Shelf::snippets}) {
    std::int64_t after = -1;
    while (true) {
      auto page = store::library::page(db, shelf, user_id, after, 500, "");
      if (!page) return std::unexpected(page.error());
      for (const auto& item : page->items) {
        if (shelf == store::library::Shelf::dictionary) {
          if (auto phrase = member_text(item.document, "phrase"); !phrase.empty()) phrases.spellings.push_back(phrase);
        } else {
          auto trigger = member_text(item.document, "trigger");
          auto expansion = member_text(item.document, "expansion");
          if (!trigger.empty()) phrases.snippets.emplace_back(std::move(trigger), std::move(expansion));
        }
        after = item.position;
      }
      if (page->items.size() < 500) break;
    }
  }
  return phrases;
}

std::string plan_text(std::string_view hypothesis, const UserPhrases& phrases) {
  const auto words = words_of(hypothesis, true);
  if (words.empty()) return {};
  // Snippets come first: a trigger is replaced whole, whatever spellings
  // its words have.
  std::vector<Replacement> snippets;
  for (const auto& [trigger, expansion] : phrases.snippets) snippets.push_back({words_of(trigger, true), expansion});
  std::vector<Replacement> spellings;
  for (const auto& spelling : phrases.spellings) spellings.push_back({words_of(spelling, true), spelling});
  std::string text;
  for (std::size_t at = 0; at < words.size();) {
    const Replacement* best = nullptr;
    for (const auto* list : {&snippets, &spellings}) {
      for (const auto& replacement : *list) {
        if (matches_at(words, at, replacement.heard) && (best == nullptr || replacement.heard.size() > best->heard.size())) {
          best = &replacement;
        }
      }
      if (best != nullptr) break;
    }
    if (!text.empty()) text.push_back(' ');
    if (best != nullptr) {
      text += best->text;
      at += best->heard.size();
    } else {
      text += words[at];
      ++at;
    }
  }
  if (text.empty()) return text;
  if (text.front() >= 'a' && text.front() <= 'z') text.front() = static_cast<char>(text.front() - 'a' + 'A');
  if (!ends_in_punctuation(text)) text.push_back('.');
  return text;
}

}  // namespace velunor::service::live

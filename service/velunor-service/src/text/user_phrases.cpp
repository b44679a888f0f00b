#include "text/user_phrases.hpp"

#include "velunor/protocol/json/scanner.hpp"
#include "velunor/service/store/library.hpp"

namespace velunor::service::text {
namespace {

// A phrase as the words it is heard as, and what replaces them.
struct Replacement {
  std::vector<std::string> heard;
  std::string text;
};

std::vector<std::string> keys_of(std::string_view phrase) {
  std::vector<std::string> keys;
  for (auto& piece : pieces_of(phrase)) keys.push_back(std::move(piece.key));
  return keys;
}

bool matches_at(const std::vector<Piece>& pieces, std::size_t at, const std::vector<std::string>& heard) {
  if (heard.empty() || at + heard.size() > pieces.size()) return false;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    const auto& piece = pieces[at + i];
    if (piece.kind != Piece::Kind::word || piece.kept || piece.key != heard[i]) return false;
    // Punctuation inside the phrase ends it: "address, please" is no
    // "address please".
    if (i + 1 < heard.size() && !trailing_punctuation(piece.text).empty()) return false;
    if (i > 0 && !leading_punctuation(piece.text).empty()) return false;
  }
  return true;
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

void apply_user_phrases(std::vector<Piece>& pieces, const UserPhrases& phrases) {
  std::vector<Replacement> snippets;
  for (const auto& [trigger, expansion] : phrases.snippets) snippets.push_back({keys_of(trigger), expansion});
  std::vector<Replacement> spellings;
  for (const auto& spelling : phrases.spellings) spellings.push_back({keys_of(spelling), spelling});
  std::vector<Piece> out;
  out.reserve(pieces.size());
  for (std::size_t at = 0; at < pieces.size();) {
    const Replacement* best = nullptr;
    // Snippets come first: a trigger is replaced whole, whatever spellings
    // its words have.
    for (const auto* list : {&snippets, &spellings}) {
      for (const auto& replacement : *list) {
        if (matches_at(pieces, at, replacement.heard) &&
            (best == nullptr || replacement.heard.size() > best->heard.size())) {
          best = &replacement;
        }
      }
      if (best != nullptr) break;
    }
    if (best == nullptr) {
      out.push_back(pieces[at]);
      ++at;
      continue;
    }
    const auto& first = pieces[at].text;
    const auto& last = pieces[at + best->heard.size() - 1].text;
    auto text = std::string(leading_punctuation(first)) + best->text + std::string(trailing_punctuation(last));
    at += best->heard.size();
    // An empty expansion takes its words away.
    if (!best->text.empty()) out.push_back(word_piece(std::move(text), true));
  }
  pieces = std::move(out);
}

}  // namespace velunor::service::text

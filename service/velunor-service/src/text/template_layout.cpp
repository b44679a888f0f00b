#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/dictation_words.hpp"
#include "text/sentence_case.hpp"
#include "velunor/protocol/generated/template_library.hpp"
#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/service/store/documents.hpp"
#include "velunor/service/text/plan_text.hpp"

namespace velunor::service::text {
namespace {

namespace generated = protocol::generated;

constexpr auto kGreetingWords = std::to_array<std::string_view>({"hi", "hello", "hey", "dear"});
// Sign-offs, longest first, so that "many thanks" is not taken for
// "thanks".
constexpr auto kSignOffs = std::to_array<std::string_view>(
    {"yours sincerely", "yours faithfully", "best wishes", "kind regards", "best regards", "warm regards",
     "many thanks", "all the best", "regards", "cheers", "thanks", "best"});

bool has(const std::vector<generated::TemplateTrait>& traits, generated::TemplateTrait::Case trait) {
  return std::find(traits.begin(), traits.end(), generated::TemplateTrait(trait)) != traits.end();
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  for (const auto& piece : pieces_of(text)) words.push_back(piece.text);
  return words;
}

std::string joined(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
  std::string out;
  for (auto at = from; at < to; ++at) out += (out.empty() ? "" : " ") + words[at];
  return out;
}

std::string key_of(std::string_view word) { return folded(bare_word(word)); }

std::string without_marks(std::string_view word) {
  return std::string(leading_punctuation(word)) + std::string(bare_word(word));
}

// Where the sign-off begins among the words and how many words it has:
// a sign-off followed by a name of at most three words, or by nothing, at
// the end; none at the very start.
std::optional<std::pair<std::size_t, std::size_t>> sign_off_at(const std::vector<std::string>& words) {
  // The earliest that leaves a name after it is the longest ("kind
  // regards", not "regards").
  const std::size_t first = words.size() > 5 ? words.size() - 5 : 1;
  for (std::size_t at = first; at < words.size(); ++at) {
    for (const auto sign_off : kSignOffs) {
      const auto said = words_of(sign_off);
      if (at + said.size() > words.size()) continue;
      bool heard = true;
      for (std::size_t i = 0; i < said.size() && heard; ++i) heard = key_of(words[at + i]) == said[i];
      if (!heard) continue;
      const auto rest = words.size() - at - said.size();
      bool named = rest <= 3;
      for (auto i = at + said.size(); i < words.size() && named; ++i) named = !never_a_name(key_of(words[i]));
      if (named) return std::pair(at, said.size());
    }
  }
  return std::nullopt;
}

bool ends_with_sentence_mark(std::string_view text) {
  return !text.empty() && (text.back() == '.' || text.back() == '?' || text.back() == '!');
}

// Words that open a point of a numbered list as a person says it.
constexpr auto kPointWords =
    std::to_array<std::string_view>({"first", "firstly", "second", "secondly", "third", "thirdly", "fourth", "fourthly",
                                     "fifth", "fifthly", "sixth", "finally", "lastly"});
// The openings of a sentence that asks for something to be done, longest
// first.
constexpr auto kActionOpenings =
    std::to_array<std::string_view>({"don't forget to", "i need you to", "remember to", "make sure", "we need to",
                                     "you need to", "can you", "could you", "would you", "let's", "let us", "please"});

enum class SentenceKind { plain, point, action };

struct Sentence {
  std::vector<std::string> words;
  SentenceKind kind = SentenceKind::plain;
};

bool opens_with(const std::vector<std::string>& words, std::string_view opening) {
  const auto said = words_of(opening);
  if (said.size() >= words.size()) return false;
  for (std::size_t i = 0; i < said.size(); ++i)
    if (key_of(words[i]) != folded(bare_word(said[i]))) return false;
  return true;
}

std::vector<Sentence> sentences_of(const std::vector<std::string>& words,
                                   const std::vector<generated::TemplateTrait>& traits) {
  std::vector<Sentence> sentences;
  for (const auto& word : words) {
    if (sentences.empty() || ends_sentence(sentences.back().words.back())) sentences.emplace_back();
    sentences.back().words.push_back(word);
  }
  const bool numbered = has(traits, generated::TemplateTrait::numberedPoints);
  const bool bullets = has(traits, generated::TemplateTrait::actionsAsBullets);
  for (auto& sentence : sentences) {
    if (numbered && sentence.words.size() > 1 && among(kPointWords, key_of(sentence.words.front()))) {
      sentence.kind = SentenceKind::point;
    } else if (bullets && std::any_of(kActionOpenings.begin(), kActionOpenings.end(),
                                      [&](auto opening) { return opens_with(sentence.words, opening); })) {
      sentence.kind = SentenceKind::action;
    }
  }
  // One point or one request is no list: it stays in the text.
  for (const auto kind : {SentenceKind::point, SentenceKind::action}) {
    const auto count = std::count_if(sentences.begin(), sentences.end(), [&](const auto& s) { return s.kind == kind; });
    if (count >= 2) continue;
    for (auto& sentence : sentences)
      if (sentence.kind == kind) sentence.kind = SentenceKind::plain;
  }
  return sentences;
}

// A numbered point without the word that numbered it aloud ("second, the
// budget" is "2. The budget"), a request as it was said.
std::string list_line(const Sentence& sentence, int number) {
  if (sentence.kind == SentenceKind::action)
    return "- " + with_first_letter_upper(joined(sentence.words, 0, sentence.words.size()));
  std::vector<std::string> rest(sentence.words.begin() + 1, sentence.words.end());
  return std::to_string(number) + ". " + with_first_letter_upper(joined(rest, 0, rest.size()));
}

// The body: its text in paragraphs (of at most two sentences where the
// template keeps them short), its numbered points and its requests each on
// a line of its own, a list set apart from the paragraphs around it.
std::string laid_out_body(const std::vector<std::string>& words, const std::vector<generated::TemplateTrait>& traits) {
  const bool short_paragraphs = has(traits, generated::TemplateTrait::shortParagraphs);
  std::vector<std::string> blocks;
  std::string paragraph;
  int in_paragraph = 0;
  int points = 0;
  const auto close_paragraph = [&] {
    if (!paragraph.empty()) blocks.push_back(std::move(paragraph));
    paragraph.clear();
    in_paragraph = 0;
  };
  std::optional<SentenceKind> list;
  for (const auto& sentence : sentences_of(words, traits)) {
    if (sentence.kind == SentenceKind::plain) {
      list.reset();
      if (short_paragraphs && in_paragraph == 2) close_paragraph();
      paragraph += (paragraph.empty() ? "" : " ") + joined(sentence.words, 0, sentence.words.size());
      ++in_paragraph;
      continue;
    }
    close_paragraph();
    const auto line = list_line(sentence, sentence.kind == SentenceKind::point ? ++points : 0);
    if (list == sentence.kind) {
      blocks.back() += "\n" + line;
    } else {
      blocks.push_back(line);
      list = sentence.kind;
    }
  }
  close_paragraph();
  std::string out;
  for (const auto& block : blocks) out += (out.empty() ? "" : "\n\n") + block;
  return out;
}

// The body under the template's headings: a sentence that opens with a
// heading's words ("Assessment: stable.", "plan, review in a week") begins
// that heading's section, the heading on a line of its own and the rest
// under it; what was said before the first heading stays above. The
// sections follow the template's order, and the headings no one spoke are
// the missing ones.
std::pair<std::string, std::vector<std::string>> in_sections(const std::vector<std::string>& words,
                                                             const TemplateShape& shape) {
  std::vector<std::vector<std::string>> sections(shape.headings.size() + 1);
  std::size_t current = 0;
  bool at_start = true;
  for (std::size_t at = 0; at < words.size(); ++at) {
    if (at_start) {
      for (std::size_t h = 0; h < shape.headings.size(); ++h) {
        const auto said = words_of(shape.headings[h]);
        if (said.empty() || at + said.size() > words.size()) continue;
        bool heard = true;
        for (std::size_t i = 0; i < said.size() && heard; ++i) heard = key_of(words[at + i]) == key_of(said[i]);
        if (!heard) continue;
        current = h + 1;
        at += said.size();
        break;
      }
      if (at >= words.size()) break;
    }
    sections[current].push_back(sections[current].empty() ? with_first_letter_upper(words[at]) : words[at]);
    at_start = ends_sentence(words[at]);
  }
  std::string out = laid_out_body(sections[0], shape.traits);
  std::vector<std::string> missing;
  for (std::size_t h = 0; h < shape.headings.size(); ++h) {
    if (sections[h + 1].empty()) {
      missing.push_back(shape.headings[h]);
      continue;
    }
    out += (out.empty() ? "" : "\n\n") + shape.headings[h] + "\n" + laid_out_body(sections[h + 1], shape.traits);
  }
  return {std::move(out), std::move(missing)};
}

}  // namespace

LaidOut laid_out(std::string_view planned, const TemplateShape& shape) {
  const auto& traits = shape.traits;
  auto words = words_of(planned);
  if (words.empty() || planned.find('\n') != std::string_view::npos) {
    return LaidOut{std::string(planned), shape.headings};
  }
  std::string greeting;
  if (has(traits, generated::TemplateTrait::greetingOwnLine) && among(kGreetingWords, key_of(words[0]))) {
    // The greeting and the name after it, where a name follows.
    std::size_t length = 1;
    if (words.size() > 2 && trailing_punctuation(words[0]).empty() && !never_a_name(key_of(words[1]))) length = 2;
    greeting = without_marks(joined(words, 0, length)) + ",";
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(length));
    if (!words.empty()) words[0] = with_first_letter_upper(words[0]);
  }
  std::string sign_off;
  if (has(traits, generated::TemplateTrait::signOffOwnLine)) {
    if (const auto found = sign_off_at(words)) {
      const auto [at, length] = *found;
      sign_off = with_first_letter_upper(without_marks(joined(words, at, at + length))) + ",";
      std::vector<std::string> name(words.begin() + static_cast<std::ptrdiff_t>(at + length), words.end());
      for (auto& part : name) part = with_first_letter_upper(without_marks(part));
      if (!name.empty()) sign_off += "\n" + joined(name, 0, name.size());
      words.resize(at);
      if (!words.empty() && !ends_with_sentence_mark(words.back())) {
        words.back() = without_marks(words.back()) + ".";
      }
    }
  }
  auto [body, missing] = in_sections(words, shape);
  std::string out = greeting;
  for (const auto* part : {&body, &sign_off}) {
    if (part->empty()) continue;
    if (!out.empty()) out += "\n\n";
    out += *part;
  }
  // The lines the template always includes, each on a line of its own at
  // the end, but for one the dictation holds already.
  std::string lines;
  for (const auto& line : shape.lines) {
    if (folded(out).find(folded(line)) != std::string::npos) continue;
    lines += (lines.empty() ? "" : "\n") + line;
  }
  if (!lines.empty()) out += (out.empty() ? "" : "\n\n") + lines;
  return LaidOut{std::move(out), std::move(missing)};
}

store::Stored<std::optional<generated::Template>> automatic_template(store::Database& db, std::string_view user_id,
                                                                     std::string_view bundle_id) {
  auto stored = store::documents::read(db, store::documents::Kind::templates, user_id);
  if (!stored) return std::unexpected(stored.error());
  if (!*stored || bundle_id.empty()) return std::optional<generated::Template>();
  auto library = protocol::runtime::schema::decode_canonical<generated::TemplateLibrary>((*stored)->json);
  if (!library) return std::unexpected(store::StoreError{store::StoreError::Kind::damaged, "a stored library"});
  const auto app = folded(bundle_id);
  for (const auto& held : library->templates()) {
    const auto& in = held.automatic_in();
    const bool automatic =
        std::any_of(in.begin(), in.end(), [&](const auto& each) { return folded(each.value().text()) == app; });
    const auto& learned = library->learned();
    const bool stopped = std::any_of(learned.begin(), learned.end(), [&](const auto& rule) {
      return rule.template_id() == held.template_id() && folded(rule.application().text()) == app;
    });
    if (automatic && !stopped) return std::optional(held);
  }
  return std::optional<generated::Template>();
}

}  // namespace velunor::service::text

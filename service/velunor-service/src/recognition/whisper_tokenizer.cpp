#include "recognition/whisper_tokenizer.hpp"

#include <array>
#include <climits>
#include <fstream>
#include <sstream>

#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::service::recognition {

namespace json = protocol::json;

namespace {

// Byte-level BPE writes every byte as a printable character: the printable
// Latin-1 bytes as themselves, the others as the code points from U+0100 on,
// in byte order.
const std::array<char32_t, 256>& printable_of_byte() {
  static const auto table = [] {
    std::array<char32_t, 256> map{};
    char32_t next = 256;
    for (int b = 0; b < 256; ++b) {
      const bool printable = (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE && b <= 0xFF);
      map[static_cast<std::size_t>(b)] = printable ? static_cast<char32_t>(b) : next++;
    }
    return map;
  }();
  return table;
}

std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The bytes a token's printable form stands for; none when a character is
// not one of the byte table's.
std::optional<std::string> bytes_of_printable(std::u16string_view printable) {
  static const auto byte_of = [] {
    std::unordered_map<char32_t, unsigned char> inverse;
    const auto& table = printable_of_byte();
    for (int b = 0; b < 256; ++b) inverse.emplace(table[static_cast<std::size_t>(b)], static_cast<unsigned char>(b));
    return inverse;
  }();
  std::string bytes;
  for (const char16_t unit : printable) {
    const auto found = byte_of.find(unit);
    if (found == byte_of.end()) return std::nullopt;
    bytes += static_cast<char>(found->second);
  }
  return bytes;
}

std::string printable_of_bytes(std::string_view bytes) {
  std::string out;
  for (const char b : bytes) out += utf8_of(printable_of_byte()[static_cast<unsigned char>(b)]);
  return out;
}

std::expected<std::string, std::string> tokenizer_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("the model's file is missing: " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The tokenizer's split of a text into pieces, each merged on its own:
// 's 't 're 've 'm 'll 'd, then an optional space before a run of letters,
// of digits or of other signs, then runs of white space (the last space of
// a run goes with the word after it). Bytes from 0x80 count as letters,
// which is what the model's split does for the letters of other scripts.
std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  const auto n = text.size();
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < n) {
    if (text[i] == '\'') {
      bool matched = false;
      for (const std::string_view suffix : {"'s", "'t", "'re", "'ve", "'m", "'ll", "'d"}) {
        if (text.substr(i, suffix.size()) == suffix) {
          out.push_back(text.substr(i, suffix.size()));
          i += suffix.size();
          matched = true;
          break;
        }
      }
      if (matched) continue;
    }
    std::size_t start = i;
    std::size_t j = i;
    if (at(j) == ' ' && j + 1 < n && !is_space(at(j + 1))) ++j;
    if (is_letter(at(j))) {
      while (j < n && is_letter(at(j))) ++j;
    } else if (is_digit(at(j))) {
      while (j < n && is_digit(at(j))) ++j;
    } else if (!is_space(at(j))) {
      while (j < n && !is_space(at(j)) && !is_letter(at(j)) && !is_digit(at(j))) ++j;
    } else {
      while (j < n && is_space(at(j))) ++j;
      // A run of spaces before a word leaves its last space to the word.
      if (j < n && j - start > 1) --j;
    }
    out.push_back(text.substr(start, j - start));
    i = j;
  }
  return out;
}

}  // namespace

std::expected<WhisperTokenizer, std::string> WhisperTokenizer::load(const std::filesystem::path& folder) {
  auto vocabulary = tokenizer_file(folder / "vocab.json");
  if (!vocabulary) return std::unexpected(vocabulary.error());
  auto merges = tokenizer_file(folder / "merges.txt");
  if (!merges) return std::unexpected(merges.error());
  auto added = tokenizer_file(folder / "added_tokens.json");
  if (!added) return std::unexpected(added.error());
  return from_texts(*vocabulary, *merges, *added);
}

std::expected<WhisperTokenizer, std::string> WhisperTokenizer::from_texts(std::string_view vocabulary,
                                                                          std::string_view merges,
                                                                          std::string_view added_tokens) {
  WhisperTokenizer tokenizer;
  const auto table = [&](std::string_view text, std::string_view what, bool special) -> std::optional<std::string> {
    auto parsed = json::scanner::parse(text);
    if (!parsed || parsed->if_object() == nullptr) return std::string(what) + " is not a JSON object";
    for (const auto& entry : *parsed->if_object()) {
      const auto* id = entry.value.if_integer();
      if (id == nullptr || *id < 0 || *id > INT32_MAX / 2) return std::string(what) + " names a token without an id";
      const auto index = static_cast<std::size_t>(*id);
      if (index >= tokenizer.bytes_of_.size()) {
        tokenizer.bytes_of_.resize(index + 1);
        tokenizer.special_.resize(index + 1, false);
      }
      if (special) {
        tokenizer.specials_.emplace(entry.key(), static_cast<std::int32_t>(*id));
        tokenizer.special_[index] = true;
        continue;
      }
      auto bytes = bytes_of_printable(std::u16string_view(entry.key_units));
      if (!bytes) return std::string(what) + " holds a token that is not byte-level: " + entry.key();
      tokenizer.bytes_of_[index] = std::move(*bytes);
      tokenizer.id_of_.emplace(entry.key(), static_cast<std::int32_t>(*id));
    }
    return std::nullopt;
  };
  if (auto fault = table(vocabulary, "the vocabulary", false)) return std::unexpected(*fault);
  if (auto fault = table(added_tokens, "the special tokens", true)) return std::unexpected(*fault);
  int rank = 0;
  std::size_t at = 0;
  while (at < merges.size()) {
    auto end = merges.find('\n', at);
    if (end == std::string_view::npos) end = merges.size();
    auto line = merges.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.starts_with("#version")) continue;
    const auto space = line.find(' ');
    if (space == std::string_view::npos)
      return std::unexpected(std::string("the merges hold a line that is not a pair"));
    tokenizer.ranks_.emplace(std::pair(std::string(line.substr(0, space)), std::string(line.substr(space + 1))),
                             rank++);
  }
  return tokenizer;
}

std::optional<std::int32_t> WhisperTokenizer::special(std::string_view name) const {
  const auto found = specials_.find(name);
  return found != specials_.end() ? std::optional(found->second) : std::nullopt;
}

bool WhisperTokenizer::is_special(std::int32_t id) const {
  return id >= 0 && static_cast<std::size_t>(id) < special_.size() && special_[static_cast<std::size_t>(id)];
}

std::string WhisperTokenizer::decode(std::span<const std::int32_t> ids) const {
  std::string text;
  for (const auto id : ids) {
    if (id < 0 || static_cast<std::size_t>(id) >= bytes_of_.size() || is_special(id)) continue;
    text += bytes_of_[static_cast<std::size_t>(id)];
  }
  // A token may end inside a character: bytes that spell none become the
  // replacement character rather than broken text.
  return protocol::text::utf8_from_utf16(protocol::text::utf16_from_utf8(text));
}

std::vector<std::int32_t> WhisperTokenizer::encode(std::string_view text) const {
  std::vector<std::int32_t> ids;
  for (const auto piece : pieces(text)) {
    // The piece's characters, each one byte's printable form, merged pair
    // by pair, the lowest rank first, until no pair has a rank.
    std::vector<std::string> parts;
    for (const char b : piece) parts.push_back(printable_of_bytes(std::string_view(&b, 1)));
    while (parts.size() > 1) {
      int best = INT_MAX;
      std::size_t best_at = 0;
      for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
        const auto found = ranks_.find({parts[k], parts[k + 1]});
        if (found != ranks_.end() && found->second < best) {
          best = found->second;
          best_at = k;
        }
      }
      if (best == INT_MAX) break;
      parts[best_at] += parts[best_at + 1];
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(best_at) + 1);
    }
    for (const auto& part : parts) {
      const auto found = id_of_.find(part);
      if (found != id_of_.end()) ids.push_back(found->second);
    }
  }
  return ids;
}

}  // namespace velunor::service::recognition

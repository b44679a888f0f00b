#include "velunor/protocol/text/measures.hpp"

#include <openssl/sha.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <array>
#include <climits>
#include <cstdint>
#include <memory>

#include "text/utf8.hpp"
#include "text/white_space.hpp"
#include "velunor/protocol/text/code_units.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::protocol::text {
namespace {

// The scalar at byte i, moving i past it. Ill-formed bytes read as U+FFFD,
// one per maximal ill-formed subsequence, as the UTF-16 conversion reads them.
char32_t next_scalar(std::string_view text, std::size_t& i) noexcept {
  const Utf8Sequence sequence =
      decode_utf8_sequence(reinterpret_cast<const std::uint8_t*>(text.data()) + i, text.size() - i);
  i += sequence.length;
  return sequence.valid ? sequence.code_point : U'\uFFFD';
}

// One character break iterator per thread (they are not thread-safe), made
// for the root locale so that the process locale never changes a result.
icu::BreakIterator* character_breaks() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return iterator.get();
}

// Grapheme clusters of a UTF-8 text as byte ranges, walked forwards or
// backwards. Without Unicode data (or past the iterator's 32-bit offsets)
// every scalar counts as one cluster rather than failing.
class Clusters {
 public:
  explicit Clusters(std::string_view text) : text_(text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT32_MAX)) return;
    UErrorCode status = U_ZERO_ERROR;
    utext_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    icu::BreakIterator* breaks = character_breaks();
    if (breaks == nullptr || U_FAILURE(status)) return;
    breaks->setText(utext_, status);
    if (U_SUCCESS(status)) breaks_ = breaks;
  }
  ~Clusters() {
    if (utext_ != nullptr) utext_close(utext_);
  }
  Clusters(const Clusters&) = delete;
  Clusters& operator=(const Clusters&) = delete;

  // Calls visit(begin, end) for each cluster from the first while it returns true.
  template <class Visit>
  void forward(Visit visit) {
    std::size_t begin = 0;
    if (breaks_ != nullptr) breaks_->first();
    while (begin < text_.size()) {
      std::size_t end = begin;
      if (breaks_ != nullptr) {
        const int32_t b = breaks_->next();
        end = b == icu::BreakIterator::DONE ? text_.size() : static_cast<std::size_t>(b);
      } else {
        next_scalar(text_, end);
      }
      if (!visit(begin, end)) return;
      begin = end;
    }
  }

  // Calls visit(begin, end) for each cluster from the last while it returns true.
  template <class Visit>
  void backward(Visit visit) {
    std::size_t end = text_.size();
    if (breaks_ != nullptr) breaks_->last();
    while (end > 0) {
      std::size_t begin = end - 1;
      if (breaks_ != nullptr) {
        const int32_t b = breaks_->previous();
        begin = b == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(b);
      } else {
        while (begin > 0 && (static_cast<unsigned char>(text_[begin]) & 0xC0) == 0x80) --begin;
      }
      if (!visit(begin, end)) return;
      end = begin;
    }
  }

 private:
  std::string_view text_;
  UText* utext_ = nullptr;
  icu::BreakIterator* breaks_ = nullptr;
};

}  // namespace

std::size_t scalar_count(std::string_view text) noexcept {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) next_scalar(text, i);
  return count;
}

std::size_t utf16_length(std::string_view text) noexcept {
  std::size_t length = 0;
  for (std::size_t i = 0; i < text.size();) length += next_scalar(text, i) >= 0x10000 ? 2 : 1;
  return length;
}

std::size_t grapheme_count(std::string_view text) {
  std::size_t count = 0;
  Clusters(text).forward([&](std::size_t, std::size_t) { return ++count, true; });
  return count;
}

std::vector<std::size_t> grapheme_ends(std::string_view text) {
  std::vector<std::size_t> ends;
  Clusters(text).forward([&](std::size_t, std::size_t end) { return ends.push_back(end), true; });
  return ends;
}

std::string_view grapheme_prefix(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  std::size_t taken = 0;
  Clusters(text).forward([&](std::size_t, std::size_t cluster_end) {
    if (taken == count) return false;
    ++taken;
    end = cluster_end;
    return true;
  });
  return text.substr(0, end);
}

std::string_view truncate(std::string_view text, std::size_t max_scalars, bool keep_end) {
  if (max_scalars == 0) return text.substr(0, 0);
  if (scalar_count(text) <= max_scalars) return text;
  // Whole clusters only, so the result may hold fewer scalars than allowed.
  std::size_t total = 0;
  auto fits = [&](std::size_t begin, std::size_t end) {
    total += scalar_count(text.substr(begin, end - begin));
    return total <= max_scalars;
  };
  if (!keep_end) {
    std::size_t end = 0;
    Clusters(text).forward([&](std::size_t begin, std::size_t cluster_end) {
      if (!fits(begin, cluster_end)) return false;
      end = cluster_end;
      return true;
    });
    return text.substr(0, end);
  }
  std::size_t begin = text.size();
  Clusters(text).backward([&](std::size_t cluster_begin, std::size_t end) {
    if (!fits(cluster_begin, end)) return false;
    begin = cluster_begin;
    return true;
  });
  return text.substr(begin);
}

bool has_no_controls(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size();) {
    const int8_t type = u_charType(static_cast<UChar32>(next_scalar(text, i)));
    if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) return false;
  }
  return true;
}

bool is_letter_or_number(char32_t c) noexcept {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

std::string trimmed(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    if (!detail::is_white_space(next_scalar(text, i))) {
      if (begin == text.size()) begin = at;
      end = i;
    }
  }
  return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::string normalize_phrase(std::string_view text) {
  return utf8_from_utf16(code_units::normalize(utf16_from_utf8(text)));
}

std::string sha256_hex(std::string_view bytes) {
  static constexpr unsigned char none = 0;
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(bytes.empty() ? &none : reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (unsigned char b : digest) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 0x0F]);
  }
  return out;
}

std::optional<double> instant(std::string_view text) noexcept { return code_units::instant(text); }

}  // namespace velunor::protocol::text

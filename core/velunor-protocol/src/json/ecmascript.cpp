#include "velunor/protocol/json/ecmascript.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "json/number_digits.hpp"
#include "json/text_sink.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velunor::protocol::json::ecmascript {
namespace {

struct Scientific {
  char text[48] = {};
  std::size_t length = 0;
};

// x in scientific notation, shortest round-trip form when precision < 0,
// else correctly rounded to precision + 1 significant digits.
Scientific scientific(double x, int precision) noexcept {
  Scientific s;
  // (At most 24 characters; the rest is room for digits_of's block copy.)
  const auto result = precision < 0 ? std::to_chars(s.text, s.text + 32, x, std::chars_format::scientific)
                                    : std::to_chars(s.text, s.text + 32, x, std::chars_format::scientific, precision);
  s.length = static_cast<std::size_t>(result.ptr - s.text);
  return s;
}

bool reads_back(const Scientific& s, double x) noexcept {
  double back = 0.0;
  std::from_chars(s.text, s.text + s.length, back);
  return back == x;
}

// Digits and exponent of "d.ddde+XX", trailing zero digits dropped.
DecimalDigits digits_of(const Scientific& s) noexcept {
  DecimalDigits d;
  // The exponent ('e', a sign and two or three digits) ends the text: its
  // 'e' is found from the end.
  const char* end = s.text + s.length;
  const char* e = end - 3;
  while (*e != 'e') --e;
  d.digits[0] = s.text[0];
  // Up to sixteen digits after the point, moved as one block (the text has
  // room for it past its end).
  std::memcpy(d.digits + 1, s.text + 2, 16);
  d.count = e > s.text + 1 ? static_cast<int>(e - s.text) - 1 : 1;
  const char* p = e + 1;
  const bool negative = *p++ == '-';
  int exponent = 0;
  for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  d.exponent = (negative ? -exponent : exponent) + 1;
  return d;
}

DecimalDigits search_from(double x, int first_precision) noexcept {
  for (int p = first_precision; p < 17; ++p) {
    const Scientific s = scientific(x, p - 1);
    if (reads_back(s, x)) return digits_of(s);
  }
  return digits_of(scientific(x, 16));
}

// The digits are copied (and zeros filled) in fixed blocks that may reach
// past `count`: the sink has room for it, and the end is cut back.
char* copy_digits(char* out, const char* digits, int count) noexcept {
  std::memcpy(out, digits, 16);
  if (count > 16) out[16] = digits[16];
  return out + count;
}

char* fill_zeros(char* out, int count) noexcept {
  std::memset(out, '0', 24);
  return out + count;
}

// Two decimal digits of each number below 100.
constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (int k = 0; k < 100; ++k) {
    pairs[2 * k] = static_cast<char>('0' + k / 10);
    pairs[2 * k + 1] = static_cast<char>('0' + k % 10);
  }
  return pairs;
}();

// The eight decimal digits of v (below 10^8), leading zeros included.
void write_eight_digits(char* out, std::uint64_t v) noexcept {
  const auto high = static_cast<std::uint32_t>(v / 10000);
  const auto low = static_cast<std::uint32_t>(v % 10000);
  std::memcpy(out, &digit_pairs[2 * (high / 100)], 2);
  std::memcpy(out + 2, &digit_pairs[2 * (high % 100)], 2);
  std::memcpy(out + 4, &digit_pairs[2 * (low / 100)], 2);
  std::memcpy(out + 6, &digit_pairs[2 * (low % 100)], 2);
}

// The number of '0' digits that begin (or end) sixteen digits that are not
// all zeros. A word of eight digits XORed with eight '0's has a zero byte for
// each zero digit; in memory order the first digit is the lowest byte.
constexpr std::uint64_t eight_zeros = 0x3030303030303030ull;

std::uint64_t digit_word(const char* text) noexcept {
  std::uint64_t word;
  std::memcpy(&word, text, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
  return word ^ eight_zeros;
}

int zero_digits_from_start(const char* text) noexcept {
  const std::uint64_t first = digit_word(text);
  if (first != 0) return std::countr_zero(first) / 8;
  return 8 + std::countr_zero(digit_word(text + 8)) / 8;
}

int zero_digits_from_end(const char* text) noexcept {
  const std::uint64_t last = digit_word(text + 8);
  if (last != 0) return std::countl_zero(last) / 8;
  return 8 + std::countl_zero(digit_word(text)) / 8;
}

// The digits of x when a decimal of at most 15 significant digits reads back
// as x, found with one product and one quotient; false when none is found
// (then the general search runs). No two decimals of at most 15 significant
// digits read back as the same binary64 (below 2^-52 relative spacing, 15
// digits are too coarse to meet twice in one rounding interval), so a found
// decimal is the only one that short, and so the shortest form: the shortcut
// never changes which digits are written, it only checks them faster.
bool fifteen_digit_form(double x, DecimalDigits& d) noexcept {
  static constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (!(x >= 1e-6 && x < 1e15)) return false;
  // floor(log10 x) or one less, from the binary exponent.
  const int binary_exponent = static_cast<int>((std::bit_cast<std::uint64_t>(x) >> 52) & 0x7FF) - 1023;
  const int decimal_exponent = (binary_exponent * 1233) >> 12;
  // x × 10^scale below 10^15, so that the integer nearest to it and the power
  // are both exact in binary64 and their quotient is rounded once, as a
  // reader rounds the decimal.
  int scale = 14 - decimal_exponent;
  double scaled = x * powers_of_ten[scale];
  if (scaled >= 1e15) scaled = x * powers_of_ten[--scale];
  const auto m = static_cast<std::uint64_t>(scaled + 0.5);
  if (m == 0 || static_cast<double>(m) / powers_of_ten[scale] != x) return false;
  // m is below 10^16 (at most 10^15 after rounding): its sixteen digits,
  // leading zeros included, then the zeros at either end counted a word at
  // a time rather than digit by digit.
  char text[32] = {};
  write_eight_digits(text, m / 100000000);
  write_eight_digits(text + 8, m % 100000000);
  const int leading = zero_digits_from_start(text);
  const int length = 16 - leading;
  const int count = length - zero_digits_from_end(text);
  std::memcpy(d.digits, text + leading, 16);
  d.count = count;
  d.exponent = length - scale;
  return true;
}

}  // namespace

DecimalDigits number_digits(double x) noexcept {
  if (DecimalDigits d; fifteen_digit_form(x, d)) return d;
  const Scientific shortest = scientific(x, -1);
  const DecimalDigits d = digits_of(shortest);
  // No decimal with fewer digits than the shortest form reads back. When the
  // rounding interval of x is symmetric (x is not a power of two), the
  // correctly rounded decimal at that length is the one nearest to x, so it
  // reads back whenever any decimal of that length does, and the shortest
  // form (the nearest decimal of its length) is that decimal. Next to a power
  // of two the interval is narrower below, so the search goes on from there.
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  if ((bits & ((std::uint64_t{1} << 52) - 1)) != 0) return d;
  return search_from(x, d.count);
}

DecimalDigits number_digits_by_full_search(double x) noexcept { return search_from(x, 1); }

void write_number(TextSink& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  if (value == 0.0) {
    out.put('0');
    return;
  }
  // The longest form is "-0.000000" and 17 digits, or 21 digits with sign;
  // the room beyond lets the digits be moved in fixed-size blocks.
  constexpr std::size_t longest = 64;
  char* const start = out.reserve(longest);
  char* p = start;
  constexpr double two_53 = 9007199254740992.0;
  if (std::abs(value) < two_53 && static_cast<double>(static_cast<std::int64_t>(value)) == value) {
    // Below 2^53 every integer is exact, so its own digits are the shortest
    // that read back and the layout is plain digits.
    out.commit(std::to_chars(p, start + longest, static_cast<std::int64_t>(value)).ptr);
    return;
  }
  if (value < 0) *p++ = '-';
  const DecimalDigits d = number_digits(std::abs(value));
  const int k = d.count;
  const int n = d.exponent;
  if (k <= n && n <= 21) {
    p = copy_digits(p, d.digits, k);
    p = fill_zeros(p, n - k);
  } else if (0 < n && n <= 21) {
    p = copy_digits(p, d.digits, n);
    *p++ = '.';
    p = copy_digits(p, d.digits + n, k - n);
  } else if (-6 < n && n <= 0) {
    *p++ = '0';
    *p++ = '.';
    p = fill_zeros(p, -n);
    p = copy_digits(p, d.digits, k);
  } else {
    *p++ = d.digits[0];
    if (k > 1) {
      *p++ = '.';
      p = copy_digits(p, d.digits + 1, k - 1);
    }
    *p++ = 'e';
    if (n - 1 > 0) *p++ = '+';
    p = std::to_chars(p, start + longest, n - 1).ptr;
  }
  out.commit(p);
}

void append_number(std::string& out, double value) {
  TextSink sink(out);
  write_number(sink, value);
}

std::string number(double value) {
  std::string out;
  append_number(out, value);
  return out;
}

namespace {

bool is_high(char16_t u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }

// Printable ASCII that is written as itself.
bool is_plain(char16_t u) noexcept { return u >= 0x20 && u < 0x80 && u != u'"' && u != u'\\'; }

// The end of the run of plain units that starts at i.
std::size_t plain_run_end(std::u16string_view units, std::size_t i) noexcept {
  const std::size_t n = units.size();
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi16(0x20);
  const __m128i del = _mm_set1_epi16(0x7F);
  const __m128i quote = _mm_set1_epi16('"');
  const __m128i backslash = _mm_set1_epi16('\\');
  while (n - i >= 8) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.data() + i));
    // Signed comparison: units from 0x8000 up count as below 0x20.
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi16(chunk, space), _mm_cmpgt_epi16(chunk, del)),
                     _mm_or_si128(_mm_cmpeq_epi16(chunk, quote), _mm_cmpeq_epi16(chunk, backslash)));
    const int mask = _mm_movemask_epi8(special);
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
    i += 8;
  }
#endif
  while (i < n && is_plain(units[i])) ++i;
  return i;
}

char* write_unit_escape(char* p, char16_t u) noexcept {
  static constexpr char hex[] = "0123456789abcdef";
  *p++ = '\\';
  *p++ = 'u';
  *p++ = hex[(u >> 12) & 0xF];
  *p++ = hex[(u >> 8) & 0xF];
  *p++ = hex[(u >> 4) & 0xF];
  *p++ = hex[u & 0xF];
  return p;
}

}  // namespace

void write_quoted(TextSink& out, std::u16string_view units) {
  out.put('"');
  const std::size_t n = units.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t j = plain_run_end(units, i);
    if (j > i) {
      const std::size_t count = j - i;
      char* p = out.reserve(count);
      const char16_t* run = units.data() + i;
      for (std::size_t k = 0; k < count; ++k) p[k] = static_cast<char>(run[k]);
      out.commit(p + count);
      i = j;
      if (i == n) break;
    }
    // Each unit gives at most six bytes ("\\u" and four digits); a pair gives four.
    char* p = out.reserve(6);
    const char16_t u = units[i++];
    switch (u) {
      case u'\b':
        *p++ = '\\';
        *p++ = 'b';
        break;
      case u'\t':
        *p++ = '\\';
        *p++ = 't';
        break;
      case u'\n':
        *p++ = '\\';
        *p++ = 'n';
        break;
      case u'\f':
        *p++ = '\\';
        *p++ = 'f';
        break;
      case u'\r':
        *p++ = '\\';
        *p++ = 'r';
        break;
      case u'"':
        *p++ = '\\';
        *p++ = '"';
        break;
      case u'\\':
        *p++ = '\\';
        *p++ = '\\';
        break;
      default:
        if (u < 0x20) {
          p = write_unit_escape(p, u);
        } else if (u < 0x80) {
          *p++ = static_cast<char>(u);
        } else if (u < 0x800) {
          *p++ = static_cast<char>(0xC0 | (u >> 6));
          *p++ = static_cast<char>(0x80 | (u & 0x3F));
        } else if (is_high(u) && i < n && is_low(units[i])) {
          const char32_t c =
              0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(units[i]) - 0xDC00);
          ++i;
          *p++ = static_cast<char>(0xF0 | (c >> 18));
          *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
          *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
          *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (is_high(u) || is_low(u)) {
          p = write_unit_escape(p, u);
        } else {
          *p++ = static_cast<char>(0xE0 | (u >> 12));
          *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
          *p++ = static_cast<char>(0x80 | (u & 0x3F));
        }
        break;
    }
    out.commit(p);
  }
  out.put('"');
}

void append_quoted(std::string& out, std::u16string_view units) {
  TextSink sink(out);
  write_quoted(sink, units);
}

std::string quote(std::u16string_view units) {
  std::string out;
  append_quoted(out, units);
  return out;
}

}  // namespace velunor::protocol::json::ecmascript

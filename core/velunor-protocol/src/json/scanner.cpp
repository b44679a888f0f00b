#include "velunor/protocol/json/scanner.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/pool.hpp"
#include "json/scanner_storage.hpp"
#include "text/utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velunor::protocol::json {

std::ostream& operator<<(std::ostream& out, const JsonScanError& error) {
  return out << "JsonScanError { reason: \"" << error.reason << "\", offset: " << error.offset << " }";
}

namespace scanner {
namespace {

using namespace storage;

class Scanner {
 public:
  Scanner(const std::uint8_t* bytes, std::size_t size, Scratch& scratch) noexcept
      : p_(bytes), n_(size), scratch_(scratch), pool_(size) {}

  std::expected<JsonValue, JsonScanError> document() {
    ValueList top;
    skip_white_space();
    if (!scan_value(top)) return std::unexpected(std::move(error_));
    skip_white_space();
    if (pos_ < n_) return std::unexpected(JsonScanError{"trailing bytes after the document", pos_});
    return std::move(top.front());
  }

 private:
  // Failures are out of line: what a scan mostly runs is its success path.
  [[gnu::noinline, gnu::cold]] bool fail(const char* reason, std::size_t offset) {
    error_ = JsonScanError{reason, offset};
    return false;
  }

  [[gnu::noinline, gnu::cold]] bool fail_expected(char wanted) {
    error_ = JsonScanError{std::string("expected ") + wanted, pos_};
    return false;
  }

  [[gnu::always_inline]] void skip_white_space() noexcept {
    while (pos_ < n_) {
      const std::uint8_t c = p_[pos_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++pos_;
    }
  }

  // Consumes one given byte or fails with "expected " and that byte.
  [[gnu::always_inline]] bool expect(char wanted) {
    if (pos_ < n_ && p_[pos_] == static_cast<std::uint8_t>(wanted)) [[likely]] {
      ++pos_;
      return true;
    }
    return fail_expected(wanted);
  }

  // Scans one value into a new element at the back of `list`, built there
  // in place (the kinds' own constructors, no assignment between values).
  bool scan_value(ValueList& list) {
    if (pos_ >= n_) return fail("unexpected end of document", n_);
    switch (p_[pos_]) {
      case '"':
        return scan_string_value(list);
      case '[':
        return scan_array(list);
      case '{':
        return scan_object(list);
      case 't':
        if (!scan_keyword("true", "expected true")) return false;
        list.emplace_back(true);
        return true;
      case 'f':
        if (!scan_keyword("false", "expected false")) return false;
        list.emplace_back(false);
        return true;
      case 'n':
        if (!scan_keyword("null", "expected null")) return false;
        list.emplace_back();
        return true;
      default:
        return scan_number(list);
    }
  }

  bool scan_keyword(std::string_view word, const char* reason) {
    if (n_ - pos_ < word.size() || std::memcmp(p_ + pos_, word.data(), word.size()) != 0) {
      return fail(reason, pos_);
    }
    pos_ += word.size();
    return true;
  }

  // Raises the depth for the container whose opening byte is at the
  // position, consumes that byte, and reports whether the container is empty
  // (its closing byte then consumed too).
  enum class Opened { Empty, NotEmpty, Failed };
  Opened open(char closing) {
    if (++depth_ > max_depth) {
      fail("nested too deeply", pos_);
      return Opened::Failed;
    }
    scratch_.reach(static_cast<std::size_t>(depth_));
    ++pos_;
    skip_white_space();
    if (pos_ < n_ && p_[pos_] == static_cast<std::uint8_t>(closing)) {
      ++pos_;
      --depth_;
      return Opened::Empty;
    }
    return Opened::NotEmpty;
  }

  // After an element or member: a comma (another follows), the closing byte
  // (the container ends) or a failure with `reason`.
  enum class Next { Another, Closed, Failed };
  Next after_item(char closing, const char* reason) {
    skip_white_space();
    if (pos_ < n_ && p_[pos_] == ',') {
      ++pos_;
      return Next::Another;
    }
    if (pos_ < n_ && p_[pos_] == static_cast<std::uint8_t>(closing)) {
      ++pos_;
      --depth_;
      return Next::Closed;
    }
    fail(reason, pos_);
    return Next::Failed;
  }

  bool scan_array(ValueList& list) {
    const Opened opened = open(']');
    if (opened != Opened::NotEmpty) {
      if (opened == Opened::Empty) list.emplace_back(JsonArray());
      return opened == Opened::Empty;
    }
    // Elements are scanned in place on this depth's scratch list, which
    // nothing deeper touches, then moved out once into an exactly sized array.
    const auto at = static_cast<std::size_t>(depth_ - 1);
    ValueList& elements = scratch_.values[at];
    for (;;) {
      skip_white_space();
      if (!scan_value(elements)) return false;
      const Next next = after_item(']', "expected , or ] in an array");
      if (next == Next::Failed) return false;
      if (next == Next::Closed) break;
    }
    note_used(scratch_.values_used[at], elements.size());
    elements.move_into(*list.emplace_back(JsonArray()).if_array(), pool_);
    return true;
  }

  static void note_used(std::size_t& used, std::size_t size) noexcept {
    if (size > used) used = size;
  }

  // Whether the units at `a` begin with `key` (an inline loop: keys are
  // short and mostly differ in their first unit).
  static bool same_units(const char16_t* a, std::u16string_view key) noexcept {
    for (std::size_t k = 0; k < key.size(); ++k) {
      if (a[k] != key[k]) return false;
    }
    return true;
  }

  // True when a member before the last one of `keys` has the last one's key.
  bool is_repeated(const PendingKeys& keys) {
    const std::size_t count = keys.slices.size() - 1;
    const std::u16string_view key = keys.key(count);
    if (count <= linear_key_limit) {
      for (std::size_t i = 0; i < count; ++i) {
        if (keys.slices[i].length == key.size() && same_units(keys.units.data() + keys.slices[i].offset, key))
          return true;
      }
      return false;
    }
    KeyTable& table = scratch_.key_tables[static_cast<std::size_t>(depth_ - 1)];
    if (count == linear_key_limit + 1) table.reset(keys, count);
    const std::uint64_t h = KeyTable::hash(key);
    if (table.contains(keys, key, h)) return true;
    table.insert(h);
    return false;
  }

  bool scan_object(ValueList& list) {
    const Opened opened = open('}');
    if (opened != Opened::NotEmpty) {
      if (opened == Opened::Empty) list.emplace_back(JsonObject());
      return opened == Opened::Empty;
    }
    // Keys and values are scanned onto this depth's scratch lists; the
    // members are built once, in an exactly sized object, when it closes.
    const auto at = static_cast<std::size_t>(depth_ - 1);
    ValueList& values = scratch_.values[at];
    PendingKeys& keys = scratch_.keys[at];
    for (;;) {
      skip_white_space();
      const std::size_t key_offset = pos_;
      const std::size_t units_before = keys.units.size();
      if (!scan_key(keys.units)) return false;
      keys.slices.push_back(KeySlice{units_before, keys.units.size() - units_before});
      if (is_repeated(keys)) return fail("duplicate object key", key_offset);
      skip_white_space();
      if (!expect(':')) return false;
      skip_white_space();
      if (!scan_value(values)) return false;
      const Next next = after_item('}', "expected , or } in an object");
      if (next == Next::Failed) return false;
      if (next == Next::Closed) break;
    }
    note_used(scratch_.values_used[at], values.size());
    note_used(scratch_.slices_used[at], keys.slices.size());
    note_used(scratch_.units_used[at], keys.units.size());
    // Each member is built whole in one pass over the object (a large one
    // does not stay in the cache for a second).
    JsonObject& members = *list.emplace_back(JsonObject()).if_object();
    pool_.reserve(members, values.size());
    values.move_each([&](std::size_t i, JsonValue&& value) {
      JsonEntry& member = members.emplace_back();
      const std::u16string_view key = keys.key(i);
      member.key_units = pool_.string(key.data(), key.size());
      // Built from the value rather than assigned over the null in place:
      // one dispatch on the kind instead of two.
      std::destroy_at(&member.value);
      std::construct_at(&member.value, std::move(value));
    });
    keys.slices.clear();
    keys.units.clear();
    return true;
  }

  // The end of the run of plain bytes (printable ASCII other than the quotation
  // mark and the backslash) that starts at i.
  std::size_t plain_run_end(std::size_t i) const noexcept {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (n_ - i >= 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + i));
      // Signed comparison: below 0x20 and from 0x80 up both count as less than 0x20.
      const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                                           _mm_cmplt_epi8(chunk, space));
      const int mask = _mm_movemask_epi8(special);
      if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      i += 16;
    }
#endif
    while (i < n_) {
      const std::uint8_t c = p_[i];
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
      ++i;
    }
    return i;
  }

  // Four hexadecimal digits at the position, as one UTF-16 unit.
  bool scan_hex_quad(char16_t& unit) {
    if (n_ - pos_ < 4) return fail("a short \\u escape", pos_);
    unsigned value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int digit = hex_value(p_[pos_ + k]);
      if (digit < 0) return fail("a \\u escape is not hexadecimal", pos_ + k);
      value = (value << 4) | static_cast<unsigned>(digit);
    }
    pos_ += 4;
    unit = static_cast<char16_t>(value);
    return true;
  }

  // A key, appended to `out`: mostly a plain run up to the closing quotation
  // mark, taken here without the general loop.
  [[gnu::always_inline]] bool scan_key(UnitBuffer& out) {
    if (!expect('"')) return false;
    const std::size_t start = pos_;
    pos_ = plain_run_end(start);
    if (pos_ > start) append_units(out, p_ + start, pos_ - start);
    if (pos_ < n_ && p_[pos_] == '"') {
      ++pos_;
      return true;
    }
    return scan_string_rest(out);
  }

  // A string value (the position at its opening quotation mark), built in
  // one allocation at its final size: straight from the bytes when they are
  // all plain, else from the units gathered in the scratch string (growing
  // the value itself as units arrive would reallocate it).
  bool scan_string_value(ValueList& list) {
    const std::size_t start = pos_ + 1;
    const std::size_t end = plain_run_end(start);
    if (end < n_ && p_[end] == '"') {
      list.emplace_back(pool_.string(p_ + start, end - start));
      pos_ = end + 1;
      return true;
    }
    UnitBuffer& units = scratch_.string_units;
    units.clear();
    append_units(units, p_ + start, end - start);
    pos_ = end;
    if (!scan_string_rest(units)) return false;
    list.emplace_back(pool_.string(units.data(), units.size()));
    return true;
  }

  // The rest of a string after its opening quotation mark (and after a plain
  // run already taken), appended to `out`. Raw bytes are converted as they
  // are read; a raw run that is not valid UTF-8 is reported only where the
  // run ends, at a backslash or at the closing quotation mark, so that a
  // control byte or the end of the input found first is the failure.
  bool scan_string_rest(UnitBuffer& out) {
    bool run_is_valid = true;
    for (;;) {
      const std::size_t start = pos_;
      pos_ = plain_run_end(pos_);
      if (pos_ > start) append_units(out, p_ + start, pos_ - start);
      if (pos_ >= n_) return fail("unterminated string", n_);
      const std::uint8_t c = p_[pos_];
      if (c == '"') {
        if (!run_is_valid) return fail("a string is not valid UTF-8", pos_ + 1);
        ++pos_;
        return true;
      }
      if (c == '\\') {
        if (!run_is_valid) return fail("a string is not valid UTF-8", pos_);
        if (!scan_escape(out)) return false;
        continue;
      }
      if (c < 0x20) return fail("an unescaped control character in a string", pos_);
      const text::Utf8Sequence sequence = text::decode_utf8_sequence(p_ + pos_, n_ - pos_);
      if (sequence.valid) {
        out.push_code_point(sequence.code_point);
      } else {
        run_is_valid = false;
      }
      pos_ += sequence.length;
    }
  }

  // The position is at a backslash.
  bool scan_escape(UnitBuffer& out) {
    ++pos_;
    if (pos_ >= n_) return fail("unterminated escape", n_);
    const std::uint8_t c = p_[pos_++];
    if (c < simple_escapes.size() && simple_escapes[c] != 0) {
      out.push_back(simple_escapes[c]);
      return true;
    }
    if (c != 'u') return fail("unknown escape", pos_ - 1);
    // Surrogates are kept as written: a pair written as two escapes forms the
    // pair in the units, an unpaired one stays unpaired.
    char16_t unit = 0;
    if (!scan_hex_quad(unit)) return false;
    out.push_back(unit);
    return true;
  }

  bool scan_number(ValueList& list) {
    const std::size_t start = pos_;
    const bool negative = p_[pos_] == '-';
    if (negative) ++pos_;
    if (pos_ >= n_ || !is_digit(p_[pos_])) return fail("expected a digit", pos_);
    // The digits are gathered into `digits` as they are read, in one pass;
    // it is exact while there are at most 19 of them (counted in `count`).
    std::uint64_t digits = 0;
    std::size_t count = 0;
    std::size_t i = pos_;
    const std::size_t int_start = i;
    if (p_[i] == '0') {
      ++i;
      count = 1;
    } else {
      for (; i < n_ && is_digit(p_[i]); ++i, ++count) {
        if (count < 19) digits = digits * 10 + (p_[i] - '0');
      }
    }
    const std::size_t int_end = i;
    std::size_t frac_start = 0, frac_end = 0;
    bool integral_form = true;
    if (i < n_ && p_[i] == '.') {
      ++i;
      if (i >= n_ || !is_digit(p_[i])) return fail("expected fractional digits", i);
      frac_start = i;
      for (; i < n_ && is_digit(p_[i]); ++i, ++count) {
        if (count < 19) digits = digits * 10 + (p_[i] - '0');
      }
      frac_end = i;
      integral_form = false;
    }
    std::int64_t exponent = 0;
    if (i < n_ && (p_[i] == 'e' || p_[i] == 'E')) {
      ++i;
      bool exponent_negative = false;
      if (i < n_ && (p_[i] == '+' || p_[i] == '-')) exponent_negative = p_[i++] == '-';
      if (i >= n_ || !is_digit(p_[i])) return fail("expected exponent digits", i);
      for (; i < n_ && is_digit(p_[i]); ++i) {
        // Saturates far beyond any exponent binary64 can reach.
        if (exponent < 1'000'000'000'000) exponent = exponent * 10 + (p_[i] - '0');
      }
      if (exponent_negative) exponent = -exponent;
      integral_form = false;
    }
    pos_ = i;

    if (integral_form && count <= 19) {
      // The digits fit an unsigned 64-bit integer exactly, and converting that
      // integer to binary64 rounds it correctly.
      if (negative && digits == 0) {
        list.emplace_back(-0.0);
        return true;
      }
      const double value = negative ? -static_cast<double>(digits) : static_cast<double>(digits);
      put_integer_or_float(list, value, true);
      return true;
    }

    if (!integral_form && count <= 19) {
      // A significand and a power of ten that binary64 both holds exactly give
      // the correctly rounded value in one multiplication or division.
      static constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
      const std::int64_t scale = exponent - static_cast<std::int64_t>(frac_end - frac_start);
      if (digits <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
        double value = static_cast<double>(digits);
        value = scale < 0 ? value / powers_of_ten[-scale] : value * powers_of_ten[scale];
        list.emplace_back(negative ? -value : value);
        return true;
      }
    }

    double value = 0.0;
    const auto* first = reinterpret_cast<const char*>(p_ + start);
    const auto* last = reinterpret_cast<const char*>(p_ + pos_);
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range) {
      value = out_of_range_value(int_start, int_end, frac_start, frac_end, exponent);
      if (negative) value = -value;
    } else if (ec != std::errc() || end != last) {
      return fail("not a JSON number", start);
    }
    put_integer_or_float(list, value, integral_form && !(negative && value == 0.0));
    return true;
  }

  static void put_integer_or_float(ValueList& list, double value, bool integral_form) {
    constexpr double two_63 = 9223372036854775808.0;
    if (integral_form && value >= -two_63 && value < two_63 &&
        value == static_cast<double>(static_cast<std::int64_t>(value))) {
      list.emplace_back(static_cast<std::int64_t>(value));
    } else {
      list.emplace_back(value);
    }
  }

  // The magnitude of a number that binary64 cannot hold: an infinity when it
  // is at least 1 (too large), else zero (too small).
  double out_of_range_value(std::size_t int_start, std::size_t int_end, std::size_t frac_start, std::size_t frac_end,
                            std::int64_t exponent) const {
    // Decimal exponent m with 10^(m-1) <= magnitude < 10^m.
    std::int64_t magnitude_exponent;
    if (p_[int_start] != '0') {
      magnitude_exponent = static_cast<std::int64_t>(int_end - int_start) + exponent;
    } else {
      std::size_t k = frac_start;
      while (k < frac_end && p_[k] == '0') ++k;
      magnitude_exponent = exponent - static_cast<std::int64_t>(k - frac_start);
    }
    return magnitude_exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }

  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  JsonScanError error_;
  Scratch& scratch_;
  Pool pool_;
};

std::expected<JsonValue, JsonScanError> scan_document(const std::uint8_t* bytes, std::size_t size) {
  thread_local Scratch kept;
  if (kept.in_use) {
    // Only reached if a scan ever started another on the same thread.
    Scratch own;
    own.in_use = true;
    return Scanner(bytes, size, own).document();
  }
  kept.in_use = true;
  struct Release {
    Scratch& scratch;
    ~Release() { scratch.release(); }
  } release{kept};
  return Scanner(bytes, size, kept).document();
}

}  // namespace

std::expected<JsonValue, JsonScanError> parse(std::span<const std::uint8_t> bytes) {
  return scan_document(bytes.data(), bytes.size());
}

std::expected<JsonValue, JsonScanError> parse(std::string_view bytes) {
  return scan_document(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace scanner
}  // namespace velunor::protocol::json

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

bool is_digit(std::uint8_t c) noexcept { return c >= '0' && c <= '9'; }

int hex_value(std::uint8_t c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Copies `count` units, or bytes known to be ASCII widened to units. Keys
// and runs are mostly short, where a call to copy costs more than the copy:
// short counts take two fixed-size moves that overlap in the middle, and
// nothing is read or written outside the `count` units.
inline void copy_units(char16_t* out, const char16_t* units, std::size_t count) noexcept {
  if (count >= 4 && count <= 8) {
    std::uint64_t first, last;
    std::memcpy(&first, units, 8);
    std::memcpy(&last, units + count - 4, 8);
    std::memcpy(out, &first, 8);
    std::memcpy(out + count - 4, &last, 8);
  } else if (count >= 2 && count < 4) {
    std::uint32_t first, last;
    std::memcpy(&first, units, 4);
    std::memcpy(&last, units + count - 2, 4);
    std::memcpy(out, &first, 4);
    std::memcpy(out + count - 2, &last, 4);
  } else if (count == 1) {
    out[0] = units[0];
  } else if (count > 8) {
    std::memcpy(out, units, count * sizeof(char16_t));
  }
}

inline void copy_units(char16_t* out, const std::uint8_t* bytes, std::size_t count) noexcept {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // Eight bytes widened to eight units.
  auto widen_eight = [zero](char16_t* to, const std::uint8_t* from) {
    const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(eight, zero));
  };
  if (count >= 8) {
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) widen_eight(out + k, bytes + k);
    if (k < count) widen_eight(out + count - 8, bytes + count - 8);
    return;
  }
  if (count >= 4) {
    // Four bytes widened to four units, twice.
    auto widen_four = [zero](char16_t* to, const std::uint8_t* from) {
      std::uint32_t four;
      std::memcpy(&four, from, 4);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to),
                       _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero));
    };
    widen_four(out, bytes);
    widen_four(out + count - 4, bytes + count - 4);
    return;
  }
#endif
  for (std::size_t k = 0; k < count; ++k) out[k] = bytes[k];
}

// Appends units (or bytes known to be ASCII, as units) in one step.
template <class String, class Unit>
void append_units(String& out, const Unit* units, std::size_t count) {
  const std::size_t old = out.size();
  // The size is returned from the request, not from the callback's argument:
  // libstdc++ 12 passes the grown capacity there.
  out.resize_and_overwrite(old + count, [&](char16_t* data, std::size_t) {
    copy_units(data + old, units, count);
    return old + count;
  });
}

// Units gathered while scanning: std::u16string's own growth is out of
// line, and appending a short key or run to it cost more than the copy.
class UnitBuffer {
 public:
  UnitBuffer() noexcept = default;
  UnitBuffer(const UnitBuffer&) = delete;
  UnitBuffer& operator=(const UnitBuffer&) = delete;
  ~UnitBuffer() { ::operator delete(data_); }

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  const char16_t* data() const noexcept { return data_; }
  void clear() noexcept { size_ = 0; }
  void swap(UnitBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  // Room for `count` more units at the end, which the caller then writes.
  char16_t* extend(std::size_t count) {
    if (capacity_ - size_ < count) grow(count);
    char16_t* at = data_ + size_;
    size_ += count;
    return at;
  }
  void push_back(char16_t unit) { *extend(1) = unit; }
  // A code point as one or two units.
  void push_code_point(char32_t c) {
    if (c >= 0x10000) {
      c -= 0x10000;
      char16_t* at = extend(2);
      at[0] = static_cast<char16_t>(0xD800 + (c >> 10));
      at[1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      push_back(static_cast<char16_t>(c));
    }
  }

 private:
  [[gnu::noinline]] void grow(std::size_t count) {
    std::size_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
    while (capacity - size_ < count) capacity *= 2;
    auto* data = static_cast<char16_t*>(::operator new(capacity * sizeof(char16_t)));
    if (size_ > 0) std::memcpy(data, data_, size_ * sizeof(char16_t));
    ::operator delete(data_);
    data_ = data;
    capacity_ = capacity;
  }

  char16_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

template <class Unit>
void append_units(UnitBuffer& out, const Unit* units, std::size_t count) {
  copy_units(out.extend(count), units, count);
}

// Where the key of one member of the object being scanned lies in its
// depth's key units.
struct KeySlice {
  std::size_t offset;
  std::size_t length;
};

// The keys of an object being scanned: their units one after another, and
// each member's slice of them. The units become the members' keys only when
// the object closes, each built once in its final place.
struct PendingKeys {
  UnitBuffer units;
  std::vector<KeySlice> slices;

  std::u16string_view key(std::size_t member) const noexcept {
    return {units.data() + slices[member].offset, slices[member].length};
  }
};

// The keys of one large object, as an open-addressing table of member
// numbers with a part of each key's hash, so that a probe rarely reads a key.
// Each member's whole hash is kept too, so that growing the table re-adds
// the members without reading or hashing their keys again.
class KeyTable {
 public:
  // Fills the table with the first `count` keys.
  void reset(const PendingKeys& keys, std::size_t count) {
    hashes_.clear();
    for (std::size_t i = 0; i < count; ++i) hashes_.push_back(hash(keys.key(i)));
    if (count > peak_) peak_ = count;
    std::size_t capacity = 64;
    while (capacity < count * 4) capacity *= 2;
    rebuild(capacity);
  }

  // True when a member before the one being added has this key (whose hash
  // is `h`).
  bool contains(const PendingKeys& keys, std::u16string_view key, std::uint64_t h) const noexcept {
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    for (std::size_t slot = static_cast<std::size_t>(h) & mask;; slot = (slot + 1) & mask) {
      const Slot entry = slots_[slot];
      if (entry.member == 0) return false;
      if (entry.tag == tag && keys.key(entry.member - 1) == key) return true;
    }
  }

  // Counts the table's memory into `kept`, or frees it: as for the scan's
  // lists, it is kept within `budget`, and beyond it (up to `ceiling`) while
  // the document's largest object filled at least half of it. True when the
  // table still holds memory.
  bool release_if(std::size_t& kept, std::size_t budget, std::size_t ceiling) noexcept {
    const std::size_t bytes = slots_.capacity() * sizeof(Slot) + hashes_.capacity() * sizeof(std::uint64_t);
    const bool in_budget = kept + bytes <= budget;
    const bool still_needed = peak_ * 2 >= hashes_.capacity() && kept + bytes <= ceiling;
    peak_ = 0;
    if (!in_budget && !still_needed) {
      std::vector<Slot>().swap(slots_);
      std::vector<std::uint64_t>().swap(hashes_);
      return false;
    }
    kept += bytes;
    return bytes > 0;
  }

  // Adds the next member (whose key, of hash `h`, is not in the table yet).
  void insert(std::uint64_t h) {
    hashes_.push_back(h);
    if (hashes_.size() > peak_) peak_ = hashes_.size();
    if (hashes_.size() * 2 > slots_.size()) {
      rebuild(slots_.size() * 4);
    } else {
      place(hashes_.size() - 1, h);
    }
  }

  // A 64-bit hash of the units (FNV-1a over whole units, then mixed so
  // that both halves depend on every unit).
  static std::uint64_t hash(std::u16string_view key) noexcept {
    std::uint64_t h = 14695981039346656037ull;
    for (const char16_t unit : key) h = (h ^ unit) * 1099511628211ull;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
  }

 private:
  struct Slot {
    std::uint32_t member = 0;  // member number + 1; 0 when free
    std::uint32_t tag = 0;     // the high half of the key's hash
  };

  // Empties the table at `capacity` slots (a power of two) and adds every
  // member whose hash is kept.
  void rebuild(std::size_t capacity) {
    slots_.assign(capacity, Slot{});
    for (std::size_t i = 0; i < hashes_.size(); ++i) place(i, hashes_[i]);
  }

  void place(std::size_t index, std::uint64_t h) noexcept {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = static_cast<std::size_t>(h) & mask;
    while (slots_[slot].member != 0) slot = (slot + 1) & mask;
    slots_[slot] = Slot{static_cast<std::uint32_t>(index + 1), static_cast<std::uint32_t>(h >> 32)};
  }

  std::vector<Slot> slots_;
  std::vector<std::uint64_t> hashes_;  // each member's, in member order
  std::size_t peak_ = 0;               // the most members held since the last release
};

// The unit that each one-letter escape stands for (0: not such an escape).
constexpr std::array<char16_t, 128> simple_escapes = [] {
  std::array<char16_t, 128> table{};
  table['"'] = u'"';
  table['/'] = u'/';
  table['\\'] = u'\\';
  table['b'] = u'\b';
  table['f'] = u'\f';
  table['n'] = u'\n';
  table['r'] = u'\r';
  table['t'] = u'\t';
  return table;
}();

// The blocks of one document's strings and lists, handed out from shared
// chunks rather than asked of the heap one by one: a tree's blocks are many
// and small, and allocating and freeing each was most of the cost of
// building and ending a large tree. Each chunk counts its live blocks and is
// freed with the last of them, wherever the values that hold them went (a
// value moved out of the tree keeps its chunk alive; an unused block's room
// is not reused).
class Pool {
 public:
  // The first chunk is sized for the tree of a document of `input_bytes`.
  explicit Pool(std::size_t input_bytes) noexcept
      : next_chunk_(input_bytes * 3 < min_chunk   ? min_chunk
                    : input_bytes * 3 > max_chunk ? max_chunk
                                                  : input_bytes * 3) {}
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() { retire(); }

  // Room for `bytes` (aligned for any JSON item), or null for a block too
  // large to share a chunk, which its owner then takes from the heap alone.
  void* allocate(std::size_t bytes) {
    const std::size_t need = detail::pool_block_header + ((bytes + 7) & ~std::size_t{7});
    if (need > left_) {
      if (need > max_block) return nullptr;
      start_chunk(need);
    }
    unsigned char* block = cursor_;
    std::memcpy(block, &chunk_, sizeof chunk_);
    cursor_ += need;
    left_ -= need;
    ++blocks_;
    return block + detail::pool_block_header;
  }

  // A string of these units (inline when short enough).
  template <class Unit>
  JsonString string(const Unit* units, std::size_t count) {
    JsonString out;
    if (count <= JsonString::inline_capacity) {
      append_units(out, units, count);
    } else if (void* block = allocate(count * sizeof(char16_t))) {
      copy_units(static_cast<char16_t*>(block), units, count);
      detail::PooledParts::adopt(out, static_cast<char16_t*>(block), count);
    } else {
      append_units(out, units, count);
    }
    return out;
  }

  // Gives an empty list room for exactly `count` items.
  template <class T>
  void reserve(JsonList<T>& list, std::size_t count) {
    if (count == 0) return;
    if (void* block = allocate(count * sizeof(T))) {
      detail::PooledParts::adopt(list, static_cast<T*>(block), count);
    } else {
      list.reserve(count);
    }
  }

 private:
  static constexpr std::size_t min_chunk = 1 << 10;
  static constexpr std::size_t max_chunk = 256 << 10;
  static constexpr std::size_t max_block = 64 << 10;
  // Larger than any count of blocks one chunk can hold.
  static constexpr std::size_t bias = std::size_t{1} << 40;

  void start_chunk(std::size_t need) {
    retire();
    const std::size_t size =
        next_chunk_ > need + sizeof(detail::PoolChunk) ? next_chunk_ : need + sizeof(detail::PoolChunk);
    void* memory = ::operator new(size);
    chunk_ = ::new (memory) detail::PoolChunk{bias};
    cursor_ = static_cast<unsigned char*>(memory) + sizeof(detail::PoolChunk);
    left_ = size - sizeof(detail::PoolChunk);
    blocks_ = 0;
    next_chunk_ = next_chunk_ * 2 > max_chunk ? max_chunk : next_chunk_ * 2;
  }

  // Takes the bias off the current chunk: from now on its blocks alone keep it.
  void retire() noexcept {
    if (chunk_ == nullptr) return;
    const std::size_t unused = bias - blocks_;
    if (chunk_->live.fetch_sub(unused, std::memory_order_acq_rel) == unused) {
      chunk_->~PoolChunk();
      ::operator delete(chunk_);
    }
    chunk_ = nullptr;
    left_ = 0;
  }

  detail::PoolChunk* chunk_ = nullptr;
  unsigned char* cursor_ = nullptr;
  std::size_t left_ = 0;
  std::size_t blocks_ = 0;
  std::size_t next_chunk_;
};

// The values scanned so far at one depth. Unlike a vector, it moves its
// values out and ends each one in the same pass, and then is empty without
// reading them again: for the lists of a large document that read would be
// one more trip through memory.
class ValueList {
 public:
  ValueList() noexcept = default;
  ValueList(const ValueList&) = delete;
  ValueList& operator=(const ValueList&) = delete;
  ~ValueList() {
    clear();
    ::operator delete(data_);
  }

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }

  template <class... Args>
  JsonValue& emplace_back(Args&&... args) {
    if (size_ == capacity_) grow();
    JsonValue* value = std::construct_at(data_ + size_, std::forward<Args>(args)...);
    ++size_;
    return *value;
  }

  JsonValue& front() noexcept { return data_[0]; }

  // Calls take(index, value) with each value as an rvalue, ending each right
  // after; the list is then empty.
  template <class Take>
  void move_each(Take&& take) {
    // Should take throw (memory), the values not yet taken are ended too.
    struct Rest {
      ValueList& list;
      std::size_t next = 0;
      ~Rest() {
        std::destroy(list.data_ + next, list.data_ + list.size_);
        list.size_ = 0;
      }
    } rest{*this};
    for (; rest.next < size_; ++rest.next) {
      take(rest.next, std::move(data_[rest.next]));
      std::destroy_at(data_ + rest.next);
    }
  }

  // Moves the values into `out` (empty), sized exactly; the list is then empty.
  void move_into(JsonArray& out, Pool& pool) {
    pool.reserve(out, size_);
    move_each([&out](std::size_t, JsonValue&& value) { out.emplace_back(std::move(value)); });
  }

  void clear() noexcept {
    std::destroy(data_, data_ + size_);
    size_ = 0;
  }

  // Gives the memory back (the list is empty).
  void free_memory() noexcept {
    clear();
    ::operator delete(data_);
    data_ = nullptr;
    capacity_ = 0;
  }

 private:
  void grow() {
    const std::size_t capacity = capacity_ == 0 ? 16 : capacity_ * 2;
    auto* data = static_cast<JsonValue*>(::operator new(capacity * sizeof(JsonValue)));
    std::uninitialized_move(data_, data_ + size_, data);
    std::destroy(data_, data_ + size_);
    ::operator delete(data_);
    data_ = data;
    capacity_ = capacity;
  }

  JsonValue* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Objects up to this many members check repeated keys by a linear scan; larger
// ones switch to a KeyTable.
constexpr std::size_t linear_key_limit = 16;

// The lists in which each depth collects the elements of the array or the
// member values and keys of the object open there, and its key table. Kept
// per thread between documents so that scanning does not grow them anew each
// time.
struct Scratch {
  std::vector<ValueList> values = std::vector<ValueList>(max_depth);
  std::vector<PendingKeys> keys = std::vector<PendingKeys>(max_depth);
  std::vector<KeyTable> key_tables = std::vector<KeyTable>(max_depth);
  // The units of a string value with escapes or non-ASCII bytes, gathered
  // here first so that the value is then built once at its final size.
  UnitBuffer string_units;
  // The most values, keys and key units each depth held in the current document.
  std::array<std::size_t, max_depth> values_used{};
  std::array<std::size_t, max_depth> slices_used{};
  std::array<std::size_t, max_depth> units_used{};
  // The depths below which a list may hold memory: those reached by this
  // document or kept from an earlier one. Deeper lists are empty and hold
  // nothing, so releasing them is skipped (small documents are scanned by
  // the thousand, and most are shallow).
  std::size_t depths_held = 0;
  bool in_use = false;

  void reach(std::size_t depth) noexcept {
    if (depth > depths_held) depths_held = depth;
  }

  // Empties the lists a failed scan left behind and decides which memory the
  // next document starts with: every list up to a fixed budget per thread,
  // shallow depths first, and beyond it (up to a ceiling) the lists this
  // document filled at least half of. Memory given back and taken again for
  // each large document costs the system's page faults on every byte of it;
  // a run of large documents (queue files, libraries) instead reuses the
  // lists of the one before, and one small document after them gives the
  // memory back.
  void release() noexcept {
    constexpr std::size_t budget_bytes = std::size_t{1} << 20;
    constexpr std::size_t ceiling_bytes = std::size_t{64} << 20;
    std::size_t kept = 0;
    auto keep_or_free = [&kept](auto& list, std::size_t& used, std::size_t slot_bytes) {
      list.clear();
      const std::size_t bytes = list.capacity() * slot_bytes;
      const bool in_budget = kept + bytes <= budget_bytes;
      const bool still_needed = used * 2 >= list.capacity() && kept + bytes <= ceiling_bytes;
      used = 0;
      if (in_budget || still_needed) {
        kept += bytes;
      } else if constexpr (std::is_same_v<std::remove_reference_t<decltype(list)>, ValueList>) {
        list.free_memory();
      } else {
        std::remove_reference_t<decltype(list)>().swap(list);
      }
    };
    std::size_t held = 0;
    for (std::size_t depth = 0; depth < depths_held; ++depth) {
      keep_or_free(values[depth], values_used[depth], sizeof(JsonValue));
      keep_or_free(keys[depth].slices, slices_used[depth], sizeof(KeySlice));
      keep_or_free(keys[depth].units, units_used[depth], sizeof(char16_t));
      if (key_tables[depth].release_if(kept, budget_bytes, ceiling_bytes) || values[depth].capacity() > 0 ||
          keys[depth].slices.capacity() > 0 || keys[depth].units.capacity() > 0) {
        held = depth + 1;
      }
    }
    depths_held = held;
    string_units.clear();
    if (string_units.capacity() * sizeof(char16_t) > budget_bytes) UnitBuffer().swap(string_units);
    in_use = false;
  }
};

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

#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace velunor::protocol::json {

namespace detail {
// Thrown (std::length_error) for a string past 2^32 - 1 units or a list past
// 2^31 - 1 items.
[[noreturn]] void throw_too_long();
// Thrown (std::out_of_range) by JsonList::at.
[[noreturn]] void throw_out_of_range();

// Gives back a block that the scanner took from one of its shared chunks:
// the chunk is freed with the last of its blocks, on whichever thread that
// block ends.
void release_pooled(void* block) noexcept;

// The scanner's way to hand its strings and lists their pooled blocks.
struct PooledParts;
}  // namespace detail

// A JSON string as UTF-16 code units; unpaired surrogates are allowed and kept.
//
// Sixteen bytes: up to seven units are kept inline, longer strings in one
// exactly sized heap block. A tree of values holds a string for every key
// and most leaves, so its size decides how much memory a document's tree
// takes and how long building and ending it runs. The units never point into
// the string itself, so a move is a copy of its bytes. Strings that the
// scanner builds share its blocks (see detail::release_pooled).
class JsonString {
 public:
  using value_type = char16_t;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using const_reference = const char16_t&;
  using reference = const char16_t&;
  using const_iterator = const char16_t*;
  using iterator = const char16_t*;
  using traits_type = std::char_traits<char16_t>;

  static constexpr std::size_t inline_capacity = 7;

  JsonString() noexcept { set_small(0); }
  explicit JsonString(std::u16string_view units) { assign_units(units.data(), units.size()); }
  JsonString(const std::u16string& units) { assign_units(units.data(), units.size()); }
  JsonString(const char16_t* units) { assign_units(units, traits_type::length(units)); }
  JsonString(const char16_t* units, std::size_t count) { assign_units(units, count); }
  JsonString(const JsonString& other) { assign_units(other.data(), other.size()); }
  JsonString(JsonString&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.set_small(0);
  }
  JsonString& operator=(const JsonString& other) {
    if (this != &other) *this = JsonString(other);
    return *this;
  }
  JsonString& operator=(JsonString&& other) noexcept {
    if (this != &other) {
      free_heap();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.set_small(0);
    }
    return *this;
  }
  JsonString& operator=(std::u16string_view units) { return *this = JsonString(units); }
  JsonString& operator=(const std::u16string& units) { return *this = JsonString(units); }
  JsonString& operator=(const char16_t* units) { return *this = JsonString(units); }
  ~JsonString() { free_heap(); }

  std::size_t size() const noexcept {
    if (is_small()) return bytes_[marker_at] & 0x7f;
    std::uint32_t count;
    std::memcpy(&count, bytes_ + size_at, sizeof count);
    return count;
  }
  std::size_t length() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }
  const char16_t* data() const noexcept {
    if (is_small()) return reinterpret_cast<const char16_t*>(bytes_);
    return heap_units();
  }
  const char16_t* begin() const noexcept { return data(); }
  const char16_t* end() const noexcept { return data() + size(); }
  const char16_t* cbegin() const noexcept { return begin(); }
  const char16_t* cend() const noexcept { return end(); }
  const char16_t& operator[](std::size_t i) const noexcept { return data()[i]; }
  const char16_t& front() const noexcept { return data()[0]; }
  const char16_t& back() const noexcept { return data()[size() - 1]; }

  operator std::u16string_view() const noexcept { return {data(), size()}; }
  operator std::u16string() const { return {data(), size()}; }

  void clear() noexcept { *this = JsonString(); }
  void swap(JsonString& other) noexcept { std::swap(bytes_, other.bytes_); }

  // As std::u16string's: the first min(size, count) units are kept, `op`
  // writes the units of [0, count) at will and returns how many to keep.
  template <class Op>
  void resize_and_overwrite(std::size_t count, Op op) {
    if (count <= inline_capacity && is_small()) {
      auto* units = reinterpret_cast<char16_t*>(bytes_);
      set_small(static_cast<std::size_t>(std::move(op)(units, count)));
      return;
    }
    if (count > UINT32_MAX) detail::throw_too_long();
    const std::size_t kept = size() < count ? size() : count;
    auto* units = static_cast<char16_t*>(::operator new(count * sizeof(char16_t)));
    if (kept > 0) std::memcpy(units, data(), kept * sizeof(char16_t));
    free_heap();
    set_heap(units, 0);
    set_heap(units, static_cast<std::size_t>(std::move(op)(units, count)));
  }

  friend bool operator==(const JsonString& a, const JsonString& b) noexcept {
    return std::u16string_view(a) == std::u16string_view(b);
  }
  friend bool operator==(const JsonString& a, std::u16string_view b) noexcept { return std::u16string_view(a) == b; }
  friend bool operator==(const JsonString& a, const std::u16string& b) noexcept { return std::u16string_view(a) == b; }
  friend bool operator==(const JsonString& a, const char16_t* b) noexcept { return std::u16string_view(a) == b; }
  friend std::strong_ordering operator<=>(const JsonString& a, const JsonString& b) noexcept {
    return std::u16string_view(a) <=> std::u16string_view(b);
  }
  friend std::strong_ordering operator<=>(const JsonString& a, std::u16string_view b) noexcept {
    return std::u16string_view(a) <=> b;
  }
  friend std::strong_ordering operator<=>(const JsonString& a, const std::u16string& b) noexcept {
    return std::u16string_view(a) <=> std::u16string_view(b);
  }

 private:
  friend struct detail::PooledParts;

  // Inline: the units from byte 0 and, in the last byte, 0x80 | size.
  // Elsewhere: the units' address from byte 0, the size from byte 8, and a
  // last byte of 0 (an own heap block) or `pooled` (a scanner's block).
  static constexpr std::size_t size_at = 8;
  static constexpr std::size_t marker_at = 15;
  static constexpr unsigned char pooled = 0x40;

  bool is_small() const noexcept { return (bytes_[marker_at] & 0x80) != 0; }
  char16_t* heap_units() const noexcept {
    char16_t* units;
    std::memcpy(&units, bytes_, sizeof units);
    return units;
  }
  void set_small(std::size_t count) noexcept { bytes_[marker_at] = static_cast<unsigned char>(0x80 | count); }
  void set_heap(char16_t* units, std::size_t count, unsigned char marker = 0) noexcept {
    const auto size32 = static_cast<std::uint32_t>(count);
    std::memcpy(bytes_, &units, sizeof units);
    std::memcpy(bytes_ + size_at, &size32, sizeof size32);
    std::memset(bytes_ + size_at + sizeof size32, 0, sizeof bytes_ - size_at - sizeof size32);
    bytes_[marker_at] = marker;
  }
  void free_heap() noexcept {
    if (bytes_[marker_at] == 0) {
      ::operator delete(heap_units());
    } else if (bytes_[marker_at] == pooled) {
      detail::release_pooled(heap_units());
    }
  }
  void assign_units(const char16_t* units, std::size_t count) {
    if (count <= inline_capacity) {
      if (count > 0) std::memcpy(bytes_, units, count * sizeof(char16_t));
      set_small(count);
      return;
    }
    if (count > UINT32_MAX) detail::throw_too_long();
    auto* heap = static_cast<char16_t*>(::operator new(count * sizeof(char16_t)));
    std::memcpy(heap, units, count * sizeof(char16_t));
    set_heap(heap, count);
  }

  alignas(8) unsigned char bytes_[16];
};

// The units of a JSON string converted to text (lossy: unpaired surrogates
// become U+FFFD).
std::string string_text(std::u16string_view units);

// The elements of an array or the members of an object: a vector of the
// items in one heap block, in sixteen bytes (address, size, capacity),
// offering the part of std::vector's interface that trees are built and read
// with. A list that the scanner builds takes its block from the scanner's
// shared chunks (see detail::release_pooled); growing it moves the items to
// an own block.
template <class T>
class JsonList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<T*>;
  using const_reverse_iterator = std::reverse_iterator<const T*>;

  JsonList() noexcept = default;
  JsonList(std::initializer_list<T> items) : JsonList(items.begin(), items.end()) {}
  template <class It>
    requires(!std::is_integral_v<It>)
  JsonList(It first, It last) {
    // No destructor runs for a list whose constructor throws: what was
    // built so far is ended here.
    try {
      if constexpr (std::forward_iterator<It>) reserve(static_cast<std::size_t>(std::distance(first, last)));
      for (; first != last; ++first) emplace_back(*first);
    } catch (...) {
      clear();
      release(data_);
      throw;
    }
  }
  JsonList(const JsonList& other) : JsonList(other.begin(), other.end()) {}
  JsonList(JsonList&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  JsonList& operator=(const JsonList& other) {
    if (this != &other) *this = JsonList(other);
    return *this;
  }
  JsonList& operator=(JsonList&& other) noexcept {
    if (this != &other) {
      JsonList gone(std::move(*this));
      data_ = other.data_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.data_ = nullptr;
      other.size_ = other.capacity_ = 0;
    }
    return *this;
  }
  JsonList& operator=(std::initializer_list<T> items) { return *this = JsonList(items); }
  ~JsonList() {
    clear();
    release(data_);
  }

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_ & ~pooled; }
  bool empty() const noexcept { return size_ == 0; }
  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  T* begin() noexcept { return data_; }
  T* end() noexcept { return data_ + size_; }
  const T* begin() const noexcept { return data_; }
  const T* end() const noexcept { return data_ + size_; }
  const T* cbegin() const noexcept { return data_; }
  const T* cend() const noexcept { return data_ + size_; }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }
  T& at(std::size_t i) {
    if (i >= size_) detail::throw_out_of_range();
    return data_[i];
  }
  const T& at(std::size_t i) const {
    if (i >= size_) detail::throw_out_of_range();
    return data_[i];
  }
  T& front() noexcept { return data_[0]; }
  const T& front() const noexcept { return data_[0]; }
  T& back() noexcept { return data_[size_ - 1]; }
  const T& back() const noexcept { return data_[size_ - 1]; }

  void reserve(std::size_t count) {
    if (count > capacity()) move_to(allocate(count), count);
  }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ < capacity()) {
      T* item = ::new (static_cast<void*>(data_ + size_)) T(std::forward<Args>(args)...);
      ++size_;
      return *item;
    }
    // Built in the new block before the items move there, since the
    // arguments may be one of them.
    const std::size_t capacity = grown_capacity();
    T* block = allocate(capacity);
    try {
      ::new (static_cast<void*>(block + size_)) T(std::forward<Args>(args)...);
    } catch (...) {
      ::operator delete(block);
      throw;
    }
    move_to(block, capacity);
    ++size_;
    return data_[size_ - 1];
  }
  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }
  void pop_back() noexcept { data_[--size_].~T(); }

  T* insert(const T* position, T item) {
    const auto at = static_cast<std::size_t>(position - data_);
    emplace_back(std::move(item));
    for (std::size_t k = size_ - 1; k > at; --k) std::swap(data_[k], data_[k - 1]);
    return data_ + at;
  }

  template <class It>
    requires(!std::is_integral_v<It>)
  T* insert(const T* position, It first, It last) {
    const auto at = static_cast<std::size_t>(position - data_);
    const std::size_t before = size_;
    for (; first != last; ++first) emplace_back(*first);
    // The new items, appended, rotate into place.
    reverse(data_ + at, data_ + before);
    reverse(data_ + before, data_ + size_);
    reverse(data_ + at, data_ + size_);
    return data_ + at;
  }

  T* erase(const T* position) { return erase(position, position + 1); }
  T* erase(const T* first, const T* last) {
    const auto at = static_cast<std::size_t>(first - data_);
    const auto count = static_cast<std::size_t>(last - first);
    if (count == 0) return data_ + at;
    for (std::size_t k = at; k + count < size_; ++k) data_[k] = std::move(data_[k + count]);
    for (std::size_t k = size_ - count; k < size_; ++k) data_[k].~T();
    size_ -= static_cast<std::uint32_t>(count);
    return data_ + at;
  }

  void clear() noexcept {
    for (std::size_t k = 0; k < size_; ++k) data_[k].~T();
    size_ = 0;
  }
  void swap(JsonList& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  friend bool operator==(const JsonList& a, const JsonList& b) {
    if (a.size_ != b.size_) return false;
    for (std::size_t k = 0; k < a.size_; ++k) {
      if (!(a.data_[k] == b.data_[k])) return false;
    }
    return true;
  }

  // Removes the items for which `remove` holds; how many went.
  template <class Pred>
  friend std::size_t erase_if(JsonList& list, Pred remove) {
    std::size_t kept = 0;
    const std::size_t before = list.size_;
    for (std::size_t k = 0; k < before; ++k) {
      if (remove(list.data_[k])) continue;
      if (kept != k) list.data_[kept] = std::move(list.data_[k]);
      ++kept;
    }
    list.erase(list.data_ + kept, list.data_ + before);
    return before - kept;
  }

 private:
  friend struct detail::PooledParts;

  // The capacity's top bit marks a block taken from the scanner's chunks.
  static constexpr std::uint32_t pooled = std::uint32_t{1} << 31;

  void release(T* block) noexcept {
    if (capacity_ & pooled) {
      detail::release_pooled(block);
    } else {
      ::operator delete(block);
    }
  }
  static void reverse(T* first, T* last) noexcept {
    for (; first < last && first < --last; ++first) std::swap(*first, *last);
  }
  static T* allocate(std::size_t count) {
    if (count >= pooled) detail::throw_too_long();
    return static_cast<T*>(::operator new(count * sizeof(T)));
  }
  std::size_t grown_capacity() const {
    const std::size_t grown = capacity() == 0 ? 4 : capacity() * 2;
    return grown >= pooled && size_ < pooled - 1 ? std::size_t{pooled - 1} : grown;
  }
  // Moves the items into `block` (room for `capacity`) and frees the old one.
  void move_to(T* block, std::size_t capacity) noexcept {
    for (std::size_t k = 0; k < size_; ++k) {
      ::new (static_cast<void*>(block + k)) T(std::move(data_[k]));
      data_[k].~T();
    }
    release(data_);
    data_ = block;
    capacity_ = static_cast<std::uint32_t>(capacity);
  }

  T* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
};

class JsonValue;
struct JsonEntry;

using JsonArray = JsonList<JsonValue>;
using JsonObject = JsonList<JsonEntry>;

// The tag numbers are fixed in this order.
enum class JsonKind : std::uint8_t {
  Null = 0,
  Bool = 1,
  Integer = 2,
  Float = 3,
  String = 4,
  Array = 5,
  Object = 6,
};

// One (key, optional value) pair of JsonValue::ordered; absent values are left out.
using OrderedPair = std::pair<std::string_view, std::optional<JsonValue>>;

// The protocol's own JSON value: an owned tree with UTF-16 strings, distinct
// integer and binary64 kinds, and objects that keep their member order (and
// may hold repeated keys when built by code; lookups take the last one).
// Twenty-four bytes: the payload's sixteen and the kind.
class JsonValue {
 public:
  // The special members are defined below JsonEntry: ending or copying a
  // value ends or copies an object's entries, which must be complete by then.
  JsonValue() noexcept : integer_(0), kind_(JsonKind::Null) {}
  explicit JsonValue(std::nullptr_t) noexcept : JsonValue() {}
  explicit JsonValue(bool value) noexcept : bool_(value), kind_(JsonKind::Bool) {}
  explicit JsonValue(std::int64_t value) noexcept : integer_(value), kind_(JsonKind::Integer) {}
  explicit JsonValue(double value) noexcept : float_(value), kind_(JsonKind::Float) {}
  explicit JsonValue(JsonString value) noexcept : string_(std::move(value)), kind_(JsonKind::String) {}
  explicit JsonValue(JsonArray value) noexcept : array_(std::move(value)), kind_(JsonKind::Array) {}
  explicit JsonValue(JsonObject value) noexcept : object_(std::move(value)), kind_(JsonKind::Object) {}
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept;
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&& other) noexcept;
  ~JsonValue();

  static JsonValue null() noexcept { return JsonValue(); }
  static JsonValue boolean(bool value) noexcept { return JsonValue(value); }
  static JsonValue integer(std::int64_t value) noexcept { return JsonValue(value); }
  static JsonValue number(double value) noexcept { return JsonValue(value); }
  // A String holding the UTF-16 encoding of a UTF-8 text.
  static JsonValue string(std::string_view text);
  static JsonValue string_units(JsonString units) noexcept { return JsonValue(std::move(units)); }
  static JsonValue array() noexcept { return JsonValue(JsonArray()); }
  static JsonValue array(JsonArray elements) noexcept { return JsonValue(std::move(elements)); }
  static JsonValue object() noexcept { return JsonValue(JsonObject()); }
  static JsonValue object(JsonObject members) noexcept { return JsonValue(std::move(members)); }
  // An Object of the pairs in the given order; pairs without a value are left out.
  static JsonValue ordered(std::vector<OrderedPair> pairs);
  // The member-building step shared by every generated writer and constructor.
  static JsonObject ordered_members(std::vector<OrderedPair> pairs);

  JsonKind kind() const noexcept { return kind_; }
  bool is_null() const noexcept { return kind_ == JsonKind::Null; }

  const bool* if_bool() const noexcept { return kind_ == JsonKind::Bool ? &bool_ : nullptr; }
  const std::int64_t* if_integer() const noexcept { return kind_ == JsonKind::Integer ? &integer_ : nullptr; }
  const double* if_float() const noexcept { return kind_ == JsonKind::Float ? &float_ : nullptr; }
  const JsonString* if_string() const noexcept { return kind_ == JsonKind::String ? &string_ : nullptr; }
  const JsonArray* if_array() const noexcept { return kind_ == JsonKind::Array ? &array_ : nullptr; }
  const JsonObject* if_object() const noexcept { return kind_ == JsonKind::Object ? &object_ : nullptr; }
  JsonString* if_string() noexcept { return kind_ == JsonKind::String ? &string_ : nullptr; }
  JsonArray* if_array() noexcept { return kind_ == JsonKind::Array ? &array_ : nullptr; }
  JsonObject* if_object() noexcept { return kind_ == JsonKind::Object ? &object_ : nullptr; }

  // The value of the last member with this key; null for a non-object or a missing key.
  const JsonValue* get(std::string_view key) const;
  const JsonValue* get_units(std::u16string_view key) const noexcept;

  // For a String, its units converted to text (lossy); absent for other kinds.
  std::optional<std::string> text() const;

  // False only for a String holding an unpaired surrogate.
  bool is_well_formed_text() const noexcept;

  // Numbers compare across kinds, object member order and repeats are ignored.
  bool semantically_equals(const JsonValue& other) const;

  // Structural equality: same kinds, IEEE float equality, ordered members.
  friend bool operator==(const JsonValue& a, const JsonValue& b) noexcept;

 private:
  template <class Source>
  void build_from(Source&& other);
  // Takes the payload of `other`, which is left null. The payloads' moves
  // leave nothing to end behind them.
  void take(JsonValue& other) noexcept;
  void end() noexcept;

  union {
    bool bool_;
    std::int64_t integer_;
    double float_;
    JsonString string_;
    JsonArray array_;
    JsonObject object_;
  };
  JsonKind kind_;
};

// One object member: the key as UTF-16 units, then the value.
struct JsonEntry {
  JsonString key_units;
  JsonValue value;

  JsonEntry() = default;
  JsonEntry(JsonString key, JsonValue member_value) noexcept
      : key_units(std::move(key)), value(std::move(member_value)) {}
  static JsonEntry make(std::string_view key, JsonValue value);
  std::string key() const { return string_text(key_units); }

  friend bool operator==(const JsonEntry& a, const JsonEntry& b) noexcept {
    return a.key_units == b.key_units && a.value == b.value;
  }
};

// Builds the payload of a value that holds none yet: a copy of `other`'s
// or, given an rvalue, `other`'s own, which is then moved from.
template <class Source>
inline void JsonValue::build_from(Source&& other) {
  switch (other.kind_) {
    case JsonKind::String:
      ::new (static_cast<void*>(&string_)) JsonString(std::forward<Source>(other).string_);
      break;
    case JsonKind::Array:
      ::new (static_cast<void*>(&array_)) JsonArray(std::forward<Source>(other).array_);
      break;
    case JsonKind::Object:
      ::new (static_cast<void*>(&object_)) JsonObject(std::forward<Source>(other).object_);
      break;
    case JsonKind::Float:
      float_ = other.float_;
      break;
    case JsonKind::Bool:
      bool_ = other.bool_;
      break;
    default:
      integer_ = other.integer_;
      break;
  }
  kind_ = other.kind_;
}

inline void JsonValue::take(JsonValue& other) noexcept {
  build_from(std::move(other));
  other.kind_ = JsonKind::Null;
}

inline void JsonValue::end() noexcept {
  switch (kind_) {
    case JsonKind::String:
      string_.~JsonString();
      break;
    case JsonKind::Array:
      array_.~JsonArray();
      break;
    case JsonKind::Object:
      object_.~JsonObject();
      break;
    default:
      break;
  }
}

inline JsonValue::JsonValue(const JsonValue& other) : kind_(JsonKind::Null) { build_from(other); }

inline JsonValue::JsonValue(JsonValue&& other) noexcept { take(other); }

inline JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) {
    JsonValue copy(other);
    end();
    take(copy);
  }
  return *this;
}

inline JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  if (this != &other) {
    end();
    take(other);
  }
  return *this;
}

inline JsonValue::~JsonValue() { end(); }

}  // namespace velunor::protocol::json

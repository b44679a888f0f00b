#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::protocol {

// Bytes that must not outlive their use: a bearer token, signed headers, a
// serialised request that carries them, sealed key bytes. The one owner of
// such bytes: it prints as "[REDACTED]", and its storage is cleared before it
// is let go (destroyed, reassigned or cleared), so that no copy is left in
// freed memory. The bytes never grow in place: growing would leave the old
// block behind uncleared.
class Secret {
 public:
  Secret() = default;
  // Takes the bytes over, storage and all: nothing is copied.
  explicit Secret(std::vector<std::uint8_t> bytes) noexcept : bytes_(std::move(bytes)) {}
  explicit Secret(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  explicit Secret(std::string_view text);
  // Copies the text and clears the string's own storage (a short string's
  // bytes live inside the string object, so they cannot be taken over).
  static Secret taking(std::string& text);
  // The decimal digits of a number, written straight into the secret's own
  // storage: a signed header as short as a timestamp would otherwise pass
  // through a string short enough to live inside the string object, which
  // no string destructor clears.
  static Secret decimal(std::uint64_t value);

  Secret(const Secret& other) : bytes_(other.bytes_) {}
  Secret& operator=(const Secret& other);
  Secret(Secret&& other) noexcept = default;
  Secret& operator=(Secret&& other) noexcept;
  ~Secret() { clear(); }

  std::string_view view() const noexcept { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
  std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }

  // Clears every byte of the storage where it lies; the value is then empty.
  void clear() noexcept;

  // In constant time for values of equal size.
  friend bool operator==(const Secret& a, const Secret& b) noexcept;
  friend std::ostream& operator<<(std::ostream& out, const Secret&) { return out << "[REDACTED]"; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Clears the whole storage of a plain string or byte vector (not only its
// length) and empties it: for the passing copies that a library call needs in
// a plain container.
void wipe(std::string& text) noexcept;
void wipe(std::vector<std::uint8_t>& bytes) noexcept;
// Clears `size` bytes where they lie.
void wipe(void* bytes, std::size_t size) noexcept;

// An allocator that clears every block before it is given back: for a
// library's container that holds secret bytes (a request's header fields and
// body) and cannot hold a Secret. The blocks come from `Upstream`, a
// stateless allocator (the standard one, or a test's that looks at what is
// given back).
template <class T, template <class> class Upstream = std::allocator>
struct WipingAllocator {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = WipingAllocator<U, Upstream>;
  };

  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U, Upstream>&) noexcept {}

  T* allocate(std::size_t count) { return Upstream<T>{}.allocate(count); }
  void deallocate(T* block, std::size_t count) noexcept {
    wipe(static_cast<void*>(block), count * sizeof(T));
    Upstream<T>{}.deallocate(block, count);
  }

  template <class U>
  friend bool operator==(const WipingAllocator&, const WipingAllocator<U, Upstream>&) noexcept {
    return true;
  }
};

}  // namespace velunor::protocol

#include "velunor/protocol/secret.hpp"

#include <openssl/crypto.h>

#include <charconv>
#include <limits>
#include <utility>

namespace velunor::protocol {

Secret::Secret(std::string_view text)
    : bytes_(reinterpret_cast<const std::uint8_t*>(text.data()),
             reinterpret_cast<const std::uint8_t*>(text.data()) + text.size()) {}

Secret Secret::taking(std::string& text) {
  Secret taken{std::string_view(text)};
  wipe(text);
  return taken;
}

Secret Secret::decimal(std::uint64_t value) {
  std::vector<std::uint8_t> digits(std::numeric_limits<std::uint64_t>::digits10 + 1);
  auto* first = reinterpret_cast<char*>(digits.data());
  const auto written = std::to_chars(first, first + digits.size(), value);
  // Shrinking keeps the storage: no block is let go uncleared.
  digits.resize(static_cast<std::size_t>(written.ptr - first));
  return Secret(std::move(digits));
}

Secret& Secret::operator=(const Secret& other) {
  if (this != &other) {
    Secret copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    clear();
    bytes_ = std::move(other.bytes_);
  }
  return *this;
}

void Secret::clear() noexcept { wipe(bytes_); }

bool operator==(const Secret& a, const Secret& b) noexcept {
  return a.size() == b.size() && (a.empty() || CRYPTO_memcmp(a.bytes_.data(), b.bytes_.data(), a.size()) == 0);
}

void wipe(std::string& text) noexcept {
  // The whole capacity: a shorter value may sit over an older, longer one.
  if (text.capacity() > 0) OPENSSL_cleanse(text.data(), text.capacity());
  text.clear();
}

void wipe(void* bytes, std::size_t size) noexcept {
  if (bytes != nullptr && size > 0) OPENSSL_cleanse(bytes, size);
}

void wipe(std::vector<std::uint8_t>& bytes) noexcept {
  if (bytes.capacity() > 0) OPENSSL_cleanse(bytes.data(), bytes.capacity());
  bytes.clear();
}

}  // namespace velunor::protocol

#include "velunor/protocol/secret.hpp"

#include <openssl/crypto.h>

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

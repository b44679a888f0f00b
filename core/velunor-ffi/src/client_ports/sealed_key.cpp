// A sealed key keeps its blob in the client's secret type, which clears its
// bytes when it goes; the blob read from the shell moves into it without a
// copy.

#include <utility>

#include "velunor/ffi/generated/client_ports_converters.hpp"

namespace velunor::ffi {

void Converter<client::identity::SealedKey>::write(const client::identity::SealedKey& value, ByteWriter& out) {
  out.put_bytes(value.sealed.bytes());
  out.put_bytes(value.public_key_x963);
}

std::optional<client::identity::SealedKey> Converter<client::identity::SealedKey>::read(ByteReader& in) {
  auto sealed = in.read_bytes();
  if (!sealed) return std::nullopt;
  client::identity::SealedKey key{protocol::Secret(std::move(*sealed)), {}};
  auto public_key = in.read_bytes();
  if (!public_key) return std::nullopt;
  key.public_key_x963 = std::move(*public_key);
  return key;
}

}  // namespace velunor::ffi

// Any bytes as a cache file: the decoder gives an envelope or a decode error,
// never a crash; an accepted file is exactly the bytes its envelope writes
// (the decoder accepts only canonical files).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "velunor/client/cache/envelope.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velunor::client::cache::SnapshotEnvelope;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto envelope = SnapshotEnvelope::decode(bytes);
  if (!envelope) return 0;
  if (envelope->canonical_data() != bytes) {
    std::fprintf(stderr, "an accepted cache file is not the file its envelope writes\n");
    std::abort();
  }
  return 0;
}

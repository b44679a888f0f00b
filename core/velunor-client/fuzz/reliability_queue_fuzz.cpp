// Any bytes: the reliability queue decoder gives contents or a corrupt count,
// never a crash; contents written again decode to the same contents.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "velunor/client/reliability/queue_format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velunor::client::reliability::format::ReliabilityQueueFormat;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto decoded = ReliabilityQueueFormat::decode(bytes);
  if (!decoded) return 0;
  const auto again = ReliabilityQueueFormat::decode(
      ReliabilityQueueFormat::encode_parts(decoded->partition, decoded->counters, decoded->report, decoded->entries));
  if (!again || again->entries != decoded->entries || again->counters != decoded->counters ||
      again->report != decoded->report || again->skipped != 0) {
    std::fprintf(stderr, "decoded contents do not survive writing them again\n");
    std::abort();
  }
  return 0;
}

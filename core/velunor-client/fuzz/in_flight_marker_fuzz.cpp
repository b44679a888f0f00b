// Any bytes: the in-flight line parser gives a marker or nothing, never a
// crash; an accepted line is exactly the line its marker writes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "velunor/client/reliability/queue_format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velunor::client::reliability::format::ReliabilityQueueFormat;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto line = ReliabilityQueueFormat::marker(bytes);
  if (!line) return 0;
  if (ReliabilityQueueFormat::marker_line(line->marker, line->partition) != bytes) {
    std::fprintf(stderr, "an accepted line is not the line of its marker\n");
    std::abort();
  }
  return 0;
}

// Any bytes: the dictation-trace queue decoder gives contents or a refusal,
// never a crash; contents written again decode to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "velunor/client/dictation_traces/queue_format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velunor::client::dictation_traces::DictationTraceQueueFormat;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto decoded = DictationTraceQueueFormat::decode(bytes);
  if (!decoded) return 0;
  const auto again =
      DictationTraceQueueFormat::decode(DictationTraceQueueFormat::encode(decoded->partition, decoded->entries));
  if (!again || again->entries != decoded->entries || again->skipped != 0) {
    std::fprintf(stderr, "decoded entries do not survive writing them again\n");
    std::abort();
  }
  return 0;
}

// Any bytes: the scanner gives a value or a scan error inside the input; for a
// value, the canonical text scans again and writes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/scanner.hpp"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velunor::protocol::json;
  const auto value = scanner::parse(std::span<const std::uint8_t>(data, size));
  if (!value) {
    if (value.error().offset > size || value.error().reason.empty()) fail("bad scan error", value.error().reason);
    return 0;
  }
  const std::string first = canonical::serialize(*value);
  const auto again = scanner::parse(first);
  if (!again) fail("canonical text does not scan", first);
  const std::string second = canonical::serialize(*again);
  if (second != first) fail("canonical text is not stable", first + " became " + second);
  return 0;
}

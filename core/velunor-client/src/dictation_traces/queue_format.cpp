#include "velunor/client/dictation_traces/queue_format.hpp"

#include <array>
#include <utility>

#include "reliability/stored_json.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/scanner.hpp"

namespace velunor::client::dictation_traces {

namespace {

namespace json = protocol::json;
namespace stored_json = reliability::stored_json;
using protocol::generated::DictationTrace;

constexpr std::string_view kFormat = "velunor-dictation-trace-queue";
constexpr std::array<std::string_view, 4> kHeadMembers = {"format", "version", "partition", "entries"};
constexpr std::array<std::string_view, 3> kEntryMembers = {"queuedAt", "failures", "trace"};

}  // namespace

std::ostream& operator<<(std::ostream& out, const DictationTraceEntry& entry) {
  return out << "DictationTraceEntry { trace: " << entry.trace << ", queued_at: " << entry.queued_at
             << ", failures: " << entry.failures << " }";
}

std::string DictationTraceQueueFormat::encode(std::string_view partition,
                                              std::span<const DictationTraceEntry> entries) {
  json::JsonObject head;
  head.push_back(json::JsonEntry::make("format", json::JsonValue::string(kFormat)));
  head.push_back(json::JsonEntry::make("version", json::JsonValue::integer(1)));
  head.push_back(json::JsonEntry::make("partition", json::JsonValue::string(partition)));
  std::string out = stored_json::open_entries(json::JsonValue::object(std::move(head)));
  bool first = true;
  for (const DictationTraceEntry& entry : entries) {
    if (!first) out += ',';
    first = false;
    out += R"({"queuedAt":)";
    out += std::to_string(entry.queued_at);
    out += R"(,"failures":)";
    out += std::to_string(entry.failures);
    out += R"(,"trace":)";
    out += entry.bytes;
    out += '}';
  }
  out += "]}";
  return out;
}

std::optional<DictationTraceQueueContents> DictationTraceQueueFormat::decode(std::string_view bytes) {
  if (bytes.size() > kFileLimit) return std::nullopt;
  const auto root = json::scanner::parse(bytes);
  if (!root) return std::nullopt;
  auto partition = stored_json::checked_head(*root, bytes, kHeadMembers, kFormat);
  if (!partition) return std::nullopt;
  const json::JsonArray* elements = root->get("entries")->if_array();
  if (elements == nullptr) return std::nullopt;
  DictationTraceQueueContents contents{*std::move(partition), {}, 0};
  for (const json::JsonValue& element : *elements) {
    if (auto read = entry(element)) {
      contents.entries.push_back(*std::move(read));
    } else {
      ++contents.skipped;
    }
  }
  return contents;
}

std::optional<DictationTraceEntry> DictationTraceQueueFormat::entry(const json::JsonValue& value) {
  if (!stored_json::has_members(value, kEntryMembers)) return std::nullopt;
  const std::int64_t* queued_at = value.get("queuedAt")->if_integer();
  const std::int64_t* failures = value.get("failures")->if_integer();
  if (queued_at == nullptr || failures == nullptr) return std::nullopt;
  if (*failures < 0 || static_cast<std::uint64_t>(*failures) > kMaximumFailures) return std::nullopt;
  const json::JsonValue& stored = *value.get("trace");
  auto trace = DictationTrace::decode(stored, {}, protocol::runtime::Context{});
  if (!trace) return std::nullopt;
  std::string bytes = json::canonical::serialize(trace->canonical_json());
  if (bytes != json::canonical::serialize(stored) || bytes.size() > kTraceLimit) return std::nullopt;
  return DictationTraceEntry{*std::move(trace), std::move(bytes), *queued_at, static_cast<std::uint64_t>(*failures)};
}

}  // namespace velunor::client::dictation_traces

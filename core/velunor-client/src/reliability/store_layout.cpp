#include "velunor/client/reliability/store_layout.hpp"

#include "velunor/protocol/text/utf16.hpp"

namespace velunor::client::reliability::store {

namespace {

constexpr std::size_t kNameLimit = 255;

bool is_name_character(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool is_store_name(std::string_view name) noexcept {
  if (name.empty() || name.size() > kNameLimit || name.front() == '.') return false;
  for (const char c : name) {
    if (!is_name_character(c)) return false;
  }
  return true;
}

}  // namespace

const StoreLayout StoreLayout::reliability_queue{"ReliabilityQueue", "reliability-queue.v1.json", "in-flight.v1"};
const StoreLayout StoreLayout::dictation_traces{"DictationTraceQueue", "dictation-trace-queue.v1.json", std::nullopt};

std::string temporary_name(std::string_view file) { return "." + std::string(file) + ".tmp"; }

std::expected<std::filesystem::path, error::ClientError> laid_out(std::string_view root, std::string_view name,
                                                                  const StoreLayout& layout) {
  const auto refused = std::unexpected(error::ClientError::local(error::LocalFailure::configuration));
  if (!protocol::text::is_well_formed_utf8(root)) return refused;
  const std::filesystem::path root_path(root);
  if (!root_path.is_absolute()) return refused;
  if (!is_store_name(name)) return refused;
  return root_path / name / layout.directory;
}

}  // namespace velunor::client::reliability::store

#include "velunor/client/reliability/store_layout.hpp"

#include "velunor/client/config/bundle_identifier.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::client::reliability::store {

const StoreLayout StoreLayout::reliability_queue{"ReliabilityQueue", "reliability-queue.v1.json", "in-flight.v1"};
const StoreLayout StoreLayout::dictation_traces{"DictationTraceQueue", "dictation-trace-queue.v1.json", std::nullopt};

std::string temporary_name(std::string_view file) { return "." + std::string(file) + ".tmp"; }

std::expected<std::filesystem::path, error::ClientError> laid_out(std::string_view root, std::string_view name,
                                                                  const StoreLayout& layout) {
  const auto refused = std::unexpected(error::ClientError::local(error::LocalFailure::configuration));
  if (!protocol::text::is_well_formed_utf8(root)) return refused;
  const std::filesystem::path root_path(root);
  if (!root_path.is_absolute()) return refused;
  // The bundle-named directory follows the one rule of every path built
  // from a bundle identifier.
  if (!config::is_storable_bundle_identifier(name)) return refused;
  return root_path / name / layout.directory;
}

}  // namespace velunor::client::reliability::store

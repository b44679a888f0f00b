#include "velunor/protocol/endpoints/catalogue.hpp"

#include <array>
#include <cstdlib>
#include <vector>

#include "endpoints/documents.hpp"
#include "velunor/protocol/json/scanner.hpp"

namespace velunor::protocol::endpoints {
namespace {

std::vector<EndpointDescriptor> build() {
  std::vector<EndpointDescriptor> catalogue;
  catalogue.reserve(kOperationCount);
  for (std::size_t number = 0; number < detail::kDocuments.size(); ++number) {
    const detail::DocumentEntry& entry = detail::kDocuments[number];
    auto document = json::scanner::parse(entry.text);
    catalogue.push_back(EndpointDescriptor{
        .document = document ? std::move(*document) : json::JsonValue::null(),
        .method = std::string(entry.method),
        .path = std::string(entry.path),
        .success_status = entry.success_status,
        .number = static_cast<std::uint8_t>(number),
        .authorization = entry.authorization,
    });
  }
  return catalogue;
}

// Built by the first caller; concurrent first callers wait for it, and every
// later call reads it without a lock.
const std::vector<EndpointDescriptor>& catalogue() {
  static const std::vector<EndpointDescriptor> built = build();
  return built;
}

}  // namespace

std::string_view name(EndpointAuthorization authorization) noexcept {
  static constexpr std::array<std::string_view, 5> names{"pendingDeletionPrincipal", "principalAndDevice",
                                                         "principalAndEnrollmentProof", "public", "webhookSignature"};
  return names[static_cast<std::size_t>(authorization)];
}

const json::JsonValue* EndpointDescriptor::keyboard_proof() const noexcept {
  const json::JsonObject* members = document.if_object();
  if (members == nullptr) return nullptr;
  for (auto member = members->rbegin(); member != members->rend(); ++member) {
    if (member->key_units == u"keyboardProof") return &member->value;
  }
  return nullptr;
}

const EndpointDescriptor& descriptor(Operation operation) {
  const auto& all = catalogue();
  const auto number = static_cast<std::size_t>(operation);
  // Operations come from the enumeration; anything past it is a broken invariant.
  if (number >= all.size()) std::abort();
  return all[number];
}

}  // namespace velunor::protocol::endpoints

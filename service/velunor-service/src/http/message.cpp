#include "velunor/service/http/message.hpp"

namespace velunor::service::http {

const protocol::Secret* HttpRequest::header(std::string_view name) const noexcept {
  const protocol::Secret* found = nullptr;
  for (const auto& field : headers) {
    if (field.name != name) continue;
    if (found != nullptr) return nullptr;
    found = &field.value;
  }
  return found;
}

std::size_t HttpRequest::count(std::string_view name) const noexcept {
  std::size_t out = 0;
  for (const auto& field : headers) out += field.name == name ? 1 : 0;
  return out;
}

}  // namespace velunor::service::http

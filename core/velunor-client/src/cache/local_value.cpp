#include "velunor/client/cache/local_value.hpp"

namespace velunor::client::cache {

namespace json = protocol::json;

std::string LocalDecodeError::display() const {
  if (const auto* found = violation()) return found->display();
  return "Malformed";
}

LocalDecodeError violation(const protocol::runtime::DecodeError& error, const json::DataPath& path) {
  if (const auto* found = error.violation()) return *found;
  return LocalDecodeError::at(path, json::Issue::Filter);
}

LocalDecodeError local(const protocol::runtime::DecodeError& error, const json::DataPath& path) {
  if (error.scan() != nullptr) return LocalDecodeError::malformed();
  return violation(error, path);
}

}  // namespace velunor::client::cache

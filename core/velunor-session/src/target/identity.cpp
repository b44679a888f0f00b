#include "velunor/session/target/identity.hpp"

#include <array>

#include "velunor/client/ports/identifier_source.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::session::target {

std::optional<protocol::generated::TargetId> TargetIdentity::mint_id() {
  const auto text = client::ports::SystemIdentifierSource().random_uuid();
  if (!text) return std::nullopt;
  auto id = protocol::generated::TargetId::make(protocol::runtime::NativeText::from_text(*text));
  if (!id) return std::nullopt;
  return std::move(*id);
}

std::string_view name(ElementRole role) noexcept {
  static constexpr std::array<std::string_view, 7> names = {"textField", "textArea", "comboBox", "webArea",
                                                            "group",     "window",   "other"};
  return names[static_cast<std::size_t>(role)];
}

std::string_view name(ElementSubrole subrole) noexcept {
  static constexpr std::array<std::string_view, 4> names = {"none", "searchField", "secureTextField", "other"};
  return names[static_cast<std::size_t>(subrole)];
}

std::ostream& operator<<(std::ostream& out, ElementRole role) { return out << name(role); }
std::ostream& operator<<(std::ostream& out, ElementSubrole subrole) { return out << name(subrole); }

}  // namespace velunor::session::target

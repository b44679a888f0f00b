#include "velunor/session/target/facts.hpp"

#include <array>
#include <utility>

#include "velunor/protocol/generated/applications.hpp"
#include "velunor/protocol/views/application.hpp"

namespace velunor::session::target {

namespace generated = protocol::generated;
using Operation = generated::ApplicationPolicyOperation;

std::expected<std::string, protocol::runtime::DecodeError> TargetFacts::policy_key() const {
  if (!keyboard) return bundle_id;
  auto application = generated::IosApplication::make(keyboard->keyboard_type, keyboard->return_key_kind, {});
  if (!application) return std::unexpected(std::move(application.error()));
  return protocol::views::application::key(generated::Application(std::move(*application)), true);
}

std::vector<generated::ApplicationPolicyOperation> TargetFacts::policy_requirements(bool replace) const {
  const bool pasted = insertion == InsertionRoute::pasteOnly || insertion == InsertionRoute::clipboardEditor;
  if (pasted) {
    if (replace) return {Operation::replaceSelection, Operation::clipboardPaste};
    return {Operation::clipboardPaste};
  }
  if (replace) return {Operation::replaceSelection};
  return {Operation::directInsert};
}

std::string_view name(SecureHint hint) noexcept {
  return hint == SecureHint::secureSubrole ? "secureSubrole" : "unclassified";
}

std::string_view name(AnchorGap gap) noexcept {
  static constexpr std::array<std::string_view, 6> names = {"noSelectedRange", "notARange",   "invalidRange",
                                                            "multipleRanges",  "notSettable", "withheld"};
  return names[static_cast<std::size_t>(gap)];
}

std::string_view name(InsertionRoute route) noexcept {
  static constexpr std::array<std::string_view, 4> names = {"direct", "pasteOnly", "clipboardEditor", "none"};
  return names[static_cast<std::size_t>(route)];
}

std::ostream& operator<<(std::ostream& out, SecureHint hint) { return out << name(hint); }
std::ostream& operator<<(std::ostream& out, AnchorGap gap) { return out << name(gap); }
std::ostream& operator<<(std::ostream& out, InsertionRoute route) { return out << name(route); }

std::ostream& operator<<(std::ostream& out, const AnchorAvailability& anchor) {
  switch (anchor.kind()) {
    case AnchorAvailability::Kind::utf16Range:
      return out << "utf16Range";
    case AnchorAvailability::Kind::focusedWindow:
      return out << "focusedWindow";
    case AnchorAvailability::Kind::unavailable:
      break;
  }
  return out << "unavailable(" << name(*anchor.gap()) << ")";
}

}  // namespace velunor::session::target

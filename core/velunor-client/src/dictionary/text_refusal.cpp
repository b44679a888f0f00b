#include "velunor/client/dictionary/text_refusal.hpp"

#include <variant>

namespace velunor::client::dictionary {

namespace generated = protocol::generated;

std::ostream& operator<<(std::ostream& out, const TextRefusal& refusal) {
  switch (refusal.kind) {
    case TextRefusal::Kind::Empty:
      return out << "Empty";
    case TextRefusal::Kind::ControlCharacters:
      return out << "ControlCharacters";
    case TextRefusal::Kind::TooLong:
      return out << "TooLong(" << refusal.limit << ")";
    case TextRefusal::Kind::Invalid:
      return out << "Invalid";
  }
  return out << "Invalid";
}

std::optional<TextRefusal> refusal_at(const generated::ApiError& error, std::string_view field, std::uint64_t limit) {
  const auto* failed = std::get_if<generated::ValidationFailed>(&error.value());
  if (failed == nullptr || failed->field().text() != field) return std::nullopt;
  switch (failed->rule().value()) {
    case generated::ValidationFailedRule::required:
    case generated::ValidationFailedRule::tooShort:
      return TextRefusal::empty();
    case generated::ValidationFailedRule::tooLong:
      return TextRefusal::too_long(limit);
    case generated::ValidationFailedRule::type:
    case generated::ValidationFailedRule::format:
    case generated::ValidationFailedRule::range:
    case generated::ValidationFailedRule::enum_:
      return TextRefusal::invalid();
  }
  return TextRefusal::invalid();
}

}  // namespace velunor::client::dictionary

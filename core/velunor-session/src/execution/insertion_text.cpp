#include "velunor/session/execution/insertion_text.hpp"

#include <string>
#include <variant>

#include "velunor/protocol/text/utf8_scalars.hpp"
#include "velunor/protocol/views/action.hpp"

namespace velunor::session::execution::insertion_text {

namespace {

namespace generated = protocol::generated;

constexpr bool is_line_break(char32_t c) noexcept {
  return c == U'\n' || c == U'\r' || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

constexpr bool is_refused_control(char32_t c) noexcept { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The text fitted to the field, or none when it holds a refused control.
std::optional<std::string> fitted(std::string_view text, bool multi_line) {
  std::string out;
  out.reserve(text.size());
  bool after_carriage_return = false;
  for (const char32_t c : protocol::text::utf8_scalars::decode(text)) {
    const bool carriage_return = c == U'\r';
    if (is_line_break(c)) {
      if (multi_line) {
        protocol::text::utf8_scalars::append(out, c);
      } else if (!(c == U'\n' && after_carriage_return)) {
        out.push_back(' ');
      }
    } else if (c == U'\t') {
      out.push_back(multi_line ? '\t' : ' ');
    } else if (is_refused_control(c)) {
      return std::nullopt;
    } else {
      protocol::text::utf8_scalars::append(out, c);
    }
    after_carriage_return = carriage_return;
  }
  return out;
}

}  // namespace

bool multi_line(const target::TargetFacts& facts, bool terminal) noexcept {
  return facts.insertion != target::InsertionRoute::pasteOnly &&
         (facts.role == generated::TargetRole::textArea || facts.role == generated::TargetRole::webContent) &&
         facts.exposure.names_string_for_range && !terminal;
}

std::optional<generated::DictationAction> prepare(const generated::DictationAction& action, bool multi_line) {
  const bool replace = std::holds_alternative<generated::ReplaceSelection>(action.value());
  const generated::ActionText* text = nullptr;
  if (const auto* insert = std::get_if<generated::InsertText>(&action.value())) {
    text = &insert->text();
  } else if (const auto* selection = std::get_if<generated::ReplaceSelection>(&action.value())) {
    text = &selection->text();
  } else {
    return action;
  }
  const std::optional<std::string> new_text = fitted(text->text(), multi_line);
  if (!new_text) {
    return std::nullopt;
  }
  auto action_text = generated::ActionText::make(protocol::runtime::NativeText::from_text(*new_text));
  if (!action_text) {
    return std::nullopt;
  }
  const auto anchor = protocol::views::action::anchor(action);
  auto rebuilt = replace ? protocol::views::action::replace_selection(anchor, std::move(*action_text))
                         : protocol::views::action::insert_text(anchor, std::move(*action_text));
  if (!rebuilt) {
    return std::nullopt;
  }
  return std::move(*rebuilt);
}

}  // namespace velunor::session::execution::insertion_text

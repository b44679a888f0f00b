#include "velunor/session/target/line_breaks.hpp"

#include <algorithm>

#include "velunor/protocol/text/utf8_scalars.hpp"
#include "velunor/protocol/views/action.hpp"

namespace velunor::session::target::line_breaks {

namespace {

namespace generated = protocol::generated;

constexpr bool is_line_break_or_tab(char32_t c) noexcept {
  return c == U'\t' || c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029';
}

constexpr bool is_run_member(char32_t c) noexcept { return c == U' ' || is_line_break_or_tab(c); }

bool is_single_line(const KeyboardContext& field) noexcept {
  return field.return_key_kind != generated::IosReturnKeyKind::default_ ||
         field.keyboard_type == generated::IosKeyboardType::url ||
         field.keyboard_type == generated::IosKeyboardType::webSearch;
}

}  // namespace

void push_run(std::string& output, std::string_view run) {
  if (std::all_of(run.begin(), run.end(), [](char c) { return c == ' '; })) {
    output.append(run);
  } else {
    output.push_back(' ');
  }
}

Flattened flattened(std::string_view text, bool keep) {
  if (keep) {
    return Unchanged{};
  }
  const std::vector<char32_t> scalars = protocol::text::utf8_scalars::decode(text);
  if (std::none_of(scalars.begin(), scalars.end(), is_line_break_or_tab)) {
    return Unchanged{};
  }
  std::string out;
  out.reserve(text.size());
  std::string run;
  for (const char32_t c : scalars) {
    if (is_run_member(c)) {
      protocol::text::utf8_scalars::append(run, c);
      continue;
    }
    if (!run.empty()) {
      push_run(out, run);
      run.clear();
    }
    protocol::text::utf8_scalars::append(out, c);
  }
  if (!run.empty()) {
    push_run(out, run);
  }
  return out;
}

generated::DictationAction for_field(const generated::DictationAction& action,
                                     const std::optional<KeyboardContext>& keyboard) {
  const auto* insert = std::get_if<generated::InsertText>(&action.value());
  if (insert == nullptr) {
    return action;
  }
  const bool keep = !keyboard || !is_single_line(*keyboard);
  Flattened result = flattened(insert->text().text(), keep);
  const auto* new_text = std::get_if<std::string>(&result);
  if (new_text == nullptr) {
    return action;
  }
  auto action_text = generated::ActionText::make(protocol::runtime::NativeText::from_text(*new_text));
  if (!action_text) {
    return action;
  }
  auto rebuilt = protocol::views::action::insert_text(protocol::views::action::anchor(action), std::move(*action_text));
  if (!rebuilt) {
    return action;
  }
  return std::move(*rebuilt);
}

std::optional<std::string> keyboard_insertion(std::string_view text, const KeyboardContext& opened,
                                              const KeyboardContext& now) {
  const bool single_line = is_single_line(now);
  if (is_single_line(opened) != single_line) {
    return std::nullopt;
  }
  Flattened result = flattened(text, !single_line);
  if (auto* new_text = std::get_if<std::string>(&result)) {
    return std::move(*new_text);
  }
  return std::string(text);
}

}  // namespace velunor::session::target::line_breaks

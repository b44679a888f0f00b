#include "velunor/features/links/links.hpp"

#include <cstddef>

namespace velunor::features::links {

namespace {

constexpr std::string_view scheme = "https://";

bool lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// At least two labels, none empty, each of lower-case letters, digits and "-".
bool host_accepted(std::string_view host) {
  std::size_t labels = 0;
  std::size_t label_length = 0;
  for (const char c : host) {
    if (c == '.') {
      if (label_length == 0) return false;
      ++labels;
      label_length = 0;
    } else if (lower_or_digit(c) || c == '-') {
      ++label_length;
    } else {
      return false;
    }
  }
  if (label_length == 0) return false;
  return labels + 1 >= 2;
}

bool path_accepted(std::string_view path) {
  for (const char c : path) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '.' && c != '/' && c != '_' && c != '~') return false;
  }
  return true;
}

std::optional<WebPage> checked_or_none(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return WebPage::checked(*text);
}

}  // namespace

std::optional<WebPage> WebPage::checked(std::string_view text) {
  if (!text.starts_with(scheme)) return std::nullopt;
  const std::string_view rest = text.substr(scheme.size());
  const std::size_t slash = rest.find('/');
  const std::string_view host = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (!host_accepted(host) || !path_accepted(path)) return std::nullopt;
  return WebPage(std::string(text));
}

std::ostream& operator<<(std::ostream& out, const WebPage& page) { return out << page.text(); }

Links Links::checked(std::optional<std::string_view> manage_account, std::optional<std::string_view> privacy_notice,
                     std::optional<std::string_view> compatibility) {
  return Links{checked_or_none(manage_account), checked_or_none(privacy_notice), checked_or_none(compatibility),
               std::nullopt};
}

Links Links::with_terms(std::optional<std::string_view> terms_text) const {
  Links links = *this;
  links.terms = checked_or_none(terms_text);
  return links;
}

}  // namespace velunor::features::links

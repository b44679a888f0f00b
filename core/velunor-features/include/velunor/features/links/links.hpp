#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace velunor::features::links {

// A web address the application may open, kept as the exact text that passed
// the checks: "https://", a lower-case host of at least two non-empty labels,
// and a path of plain characters only (no port, user, query, fragment or
// escape). Anything else is treated as no page at all.
class WebPage {
 public:
  static std::optional<WebPage> checked(std::string_view text);

  const std::string& text() const noexcept { return text_; }

  friend bool operator==(const WebPage&, const WebPage&) = default;

 private:
  explicit WebPage(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

std::ostream& operator<<(std::ostream& out, const WebPage& page);

// The pages the screens may open; a page that failed its checks is absent.
struct Links {
  std::optional<WebPage> manage_account;
  std::optional<WebPage> privacy_notice;
  std::optional<WebPage> compatibility;
  std::optional<WebPage> terms;

  // Each present text through WebPage::checked; no terms page.
  static Links checked(std::optional<std::string_view> manage_account, std::optional<std::string_view> privacy_notice,
                       std::optional<std::string_view> compatibility);
  // The same links with the terms page replaced by the checked text.
  Links with_terms(std::optional<std::string_view> terms) const;

  friend bool operator==(const Links&, const Links&) = default;
};

}  // namespace velunor::features::links

#include "VelunorAgent/Workspace/web_page.hpp"

#include <algorithm>

namespace VelunorAgent {

namespace {

constexpr std::string_view hostCharacters = "abcdefghijklmnopqrstuvwxyz0123456789.-";
constexpr std::string_view pathMarks = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_~/";

bool allOf(std::string_view text, std::string_view allowed, std::string_view alsoAllowed = {}) {
  return std::all_of(text.begin(), text.end(), [&](char c) {
    return allowed.find(c) != std::string_view::npos || alsoAllowed.find(c) != std::string_view::npos;
  });
}

// At least two labels, none of them empty.
bool hasLabels(std::string_view host) {
  if (host.find('.') == std::string_view::npos) return false;
  return !host.starts_with('.') && !host.ends_with('.') && host.find("..") == std::string_view::npos;
}

}  // namespace

std::optional<WebPage> WebPage::make(std::optional<std::string_view> text) {
  constexpr std::string_view prefix = "https://";
  if (!text || !text->starts_with(prefix)) return std::nullopt;
  const auto rest = text->substr(prefix.size());
  const auto slash = rest.find('/');
  const auto host = rest.substr(0, slash);
  const auto path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  if (!hasLabels(host) || !allOf(host, hostCharacters) || !allOf(path, hostCharacters, pathMarks)) return std::nullopt;
  // What passed these checks is a URL with exactly this scheme and host, so
  // the page's URL is built from the checked parts rather than parsed.
  return WebPage(std::string(host), std::string(path));
}

bool WorkspaceWebPageOpener::open(const WebPage& page) { return workspace_->openURL(page.url()); }

}  // namespace VelunorAgent

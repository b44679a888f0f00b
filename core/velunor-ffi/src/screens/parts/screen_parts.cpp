#include "velunor/ffi/screens/parts/screen_parts.hpp"

#include <string_view>
#include <utility>

#include "velunor/ffi/screens/parts/shell_bridges.hpp"

namespace velunor::ffi::screens {

namespace {

std::optional<std::string_view> view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

}  // namespace

ScreenParts ScreenParts::make(protocol::generated::Platform platform, const generated::CoreLinks& links,
                              std::optional<features::context::BuildFacts> build, generated::ScreenPorts ports) {
  ScreenParts parts;
  parts.session_ends = std::make_shared<SessionEnds>();
  auto checked =
      features::links::Links::checked(view(links.manage_account), view(links.privacy_notice), view(links.compatibility))
          .with_terms(view(links.terms));
  parts.context = std::make_shared<features::context::AppContext>(
      features::context::AppContext(platform, std::move(checked)).with_build(std::move(build)));
  parts.formatter = std::make_shared<FormatterBridge>(std::move(ports.formatter));
  parts.navigator = std::make_shared<NavigatorBridge>(std::move(ports.navigator), parts.session_ends);
  parts.link_opener = std::make_shared<LinkBridge>(std::move(ports.link_opener));
  if (ports.permissions) parts.permissions = std::make_shared<PermissionBridge>(std::move(*ports.permissions));
  return parts;
}

}  // namespace velunor::ffi::screens

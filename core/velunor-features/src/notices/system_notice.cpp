#include "velunor/features/notices/system_notice.hpp"

namespace velunor::features::notices {

namespace {

constexpr std::string_view restarts = "Restarts in the background.";

}  // namespace

SystemNoticeContent SystemNoticeContent::update_ready(std::string_view version, std::string_view summary) {
  std::string title = "Velunor ";
  title += version;
  title += " is ready";
  std::string body(summary);
  if (!body.empty()) body += ' ';
  body += restarts;
  return {SystemNotice::updateReady, std::move(title), std::move(body)};
}

SystemNoticeContent SystemNoticeContent::accessibility_lost() {
  return {SystemNotice::accessibilityLost, "Velunor lost accessibility access", "Grant it again to keep dictating."};
}

}  // namespace velunor::features::notices

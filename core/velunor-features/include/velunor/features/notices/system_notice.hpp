#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

// The application's own system notifications and what the shell reports
// about them.
namespace velunor::features::notices {

enum class SystemNotice : std::int32_t { accessibilityLost = 1, updateReady = 2 };

// A notification to post.
struct SystemNoticeContent {
  SystemNotice notice;
  std::string title;
  std::string body;

  // "Velunor <version> is ready", the summary (when there is one) and that
  // the update restarts in the background.
  static SystemNoticeContent update_ready(std::string_view version, std::string_view summary);
  // That accessibility access was lost, and how to get it back.
  static SystemNoticeContent accessibility_lost();

  friend bool operator==(const SystemNoticeContent&, const SystemNoticeContent&) = default;
};

// What the update machinery reports; an empty summary means none.
struct NoticeUpdate {
  struct ready {
    std::string version;
    std::string summary;
    friend bool operator==(const ready&, const ready&) = default;
  };
  struct failed {
    friend bool operator==(const failed&, const failed&) = default;
  };
  struct other {
    friend bool operator==(const other&, const other&) = default;
  };
  std::variant<ready, failed, other> value;
  friend bool operator==(const NoticeUpdate&, const NoticeUpdate&) = default;
};

// The notification permission as the shell reports it.
enum class NoticePermission : std::int32_t { notDetermined = 1, denied = 2, authorized = 3 };

// A notice with the generation of its kind that was current when it was
// decided.
struct PendingNotice {
  SystemNoticeContent content;
  std::uint64_t generation = 0;
  friend bool operator==(const PendingNotice&, const PendingNotice&) = default;
};

}  // namespace velunor::features::notices

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velunor/features/notices/system_notice.hpp"

// Decides when the accessibility-lost and update-ready notifications are
// posted or withdrawn. Each kind has a generation counter that moves on when
// its situation changes; a notice carries the generation it was decided in,
// and an answer that comes back for an older generation is dropped or
// withdrawn, so a notification never outlives its situation.
namespace velunor::features::notices {

struct NoticeInput {
  // The key registration changed.
  struct registrationChanged {
    bool untrusted{};
    bool setup_completed{};
    friend bool operator==(const registrationChanged&, const registrationChanged&) = default;
  };
  struct updateChanged {
    NoticeUpdate update;
    bool setup_completed{};
    friend bool operator==(const updateChanged&, const updateChanged&) = default;
  };
  // The answer to the permission query made for the notice.
  struct permissionAnswered {
    NoticePermission permission;
    PendingNotice notice;
    friend bool operator==(const permissionAnswered&, const permissionAnswered&) = default;
  };
  // The answer to the permission request made for the notice.
  struct grantAnswered {
    bool granted{};
    PendingNotice notice;
    friend bool operator==(const grantAnswered&, const grantAnswered&) = default;
  };
  // The shell posted the notice.
  struct postAnswered {
    PendingNotice notice;
    friend bool operator==(const postAnswered&, const postAnswered&) = default;
  };
  // The user opened a posted notice.
  struct opened {
    SystemNotice notice;
    friend bool operator==(const opened&, const opened&) = default;
  };
  std::variant<registrationChanged, updateChanged, permissionAnswered, grantAnswered, postAnswered, opened> value;
  friend bool operator==(const NoticeInput&, const NoticeInput&) = default;
};

// What the notice policy carries out with the shell's notifier.
struct NoticeEffect {
  // Query the notification permission; answers permissionAnswered.
  struct askPermission {
    PendingNotice notice;
    friend bool operator==(const askPermission&, const askPermission&) = default;
  };
  // Ask the user for permission; answers grantAnswered.
  struct requestGrant {
    PendingNotice notice;
    friend bool operator==(const requestGrant&, const requestGrant&) = default;
  };
  // Post the notification; answers postAnswered.
  struct post {
    PendingNotice notice;
    friend bool operator==(const post&, const post&) = default;
  };
  // Remove any posted or pending notification of the kind.
  struct withdraw {
    SystemNotice kind;
    friend bool operator==(const withdraw&, const withdraw&) = default;
  };
  struct openAccessibilitySettings {
    friend bool operator==(const openAccessibilitySettings&, const openAccessibilitySettings&) = default;
  };
  std::variant<askPermission, requestGrant, post, withdraw, openAccessibilitySettings> value;
  friend bool operator==(const NoticeEffect&, const NoticeEffect&) = default;
};

class NoticeModel {
 public:
  // Folds one input in; at most one effect comes out.
  std::vector<NoticeEffect> reduce(const NoticeInput& input);
  // Posts the notice when allowed and still of the current generation of its
  // kind; otherwise drops it.
  std::vector<NoticeEffect> post(const PendingNotice& notice, bool allowed) const;
  // Whether the notice was decided in its kind's current generation, so an
  // answer for it still matters.
  bool is_current(const PendingNotice& notice) const;

 private:
  // One kind's counters: the current generation and the one last shown.
  struct Generations {
    std::uint64_t current = 0;
    std::uint64_t shown = 0;
  };

  const Generations& of(SystemNotice kind) const;
  std::vector<NoticeEffect> registration_changed(bool lost);
  std::vector<NoticeEffect> update_changed(const NoticeUpdate& update, bool setup_completed);
  std::vector<NoticeEffect> post_answered(const PendingNotice& notice) const;

  std::optional<std::string> announced_;
  Generations accessibility_;
  Generations update_;
  bool accessibility_lost_ = false;
};

}  // namespace velunor::features::notices

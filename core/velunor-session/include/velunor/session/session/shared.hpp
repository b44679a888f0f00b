#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/duration.hpp"
#include "velunor/client/policy/application_policy_access.hpp"
#include "velunor/protocol/generated/templates.hpp"
#include "velunor/session/attempt/phase.hpp"
#include "velunor/session/session/census.hpp"
#include "velunor/session/session/recovery.hpp"
#include "velunor/session/session/template_held.hpp"
#include "velunor/session/target/context_preferences.hpp"

// The state the session loop publishes for readers on other threads. The
// loop is its only writer apart from the kept texts, which the handle also
// clears; every lock is held for a plain copy only.
namespace velunor::session {

// The UTF-8 length of each text, unpaired surrogates counting as U+FFFD, added
// up without wrapping.
std::uint64_t held_text_bytes(std::initializer_list<std::optional<std::u16string_view>> texts);

// The recovery text and where it came from.
struct KeptRecovery {
  std::string text;
  std::optional<RecoveryScope> scope;
};

struct Published {
  std::optional<KeptRecovery> recovery;
  std::optional<LastHeard> last_heard;
  std::optional<TemplateHeld> template_held;
  DictationPhase phase;
  SessionCensus census;
  // Raised whenever the recovery text is set, replaced or dropped.
  std::uint64_t recovery_generation = 0;
  bool busy = false;
  bool claims_escape = false;
  // While set, neither kept text is offered.
  bool executing = false;
};

// What the lease's retarget checks read without asking the loop.
struct ConnectView {
  // The bundle id written into last, with the session-clock time.
  std::optional<std::pair<std::string, async::Duration>> aimed;
  // Absent: never loaded; else the held preferences, if any, and when they
  // were stored.
  std::optional<std::pair<std::optional<target::HeldPreferences>, async::Duration>> evidence;
  bool practice = false;
  // The current attempt's cleared target is the practice field.
  std::optional<bool> practice_field;
};

class SessionShared {
 public:
  SessionShared(std::shared_ptr<const async::ClientClock> clock,
                std::shared_ptr<client::policy::ApplicationPolicyAccess> policy);

  const async::ClientClock& clock() const noexcept { return *clock_; }
  const client::policy::ApplicationPolicyAccess* policy() const noexcept { return policy_.get(); }
  const std::shared_ptr<client::policy::ApplicationPolicyAccess>& policy_access() const noexcept { return policy_; }

  // Runs `use` on the record under its lock; `use` must not wait or call
  // out of the session.
  template <typename F>
  decltype(auto) published(F&& use) {
    const std::lock_guard lock(published_mutex_);
    return std::forward<F>(use)(published_);
  }
  template <typename F>
  decltype(auto) published(F&& use) const {
    const std::lock_guard lock(published_mutex_);
    return std::forward<F>(use)(std::as_const(published_));
  }
  // Runs `use` on the connect view under its lock, then, with the lock
  // released, calls the change listener if one is set.
  template <typename F>
  decltype(auto) connect(F&& use) {
    ConnectTold told;
    const std::lock_guard lock(connect_mutex_);
    told.changed = connect_changed_;
    return std::forward<F>(use)(connect_);
  }
  template <typename F>
  decltype(auto) connect(F&& use) const {
    const std::lock_guard lock(connect_mutex_);
    return std::forward<F>(use)(std::as_const(connect_));
  }

  DictationPhase phase() const;
  bool is_busy() const;
  bool claims_escape() const;
  SessionCensus census() const;

  // A copy of the last-heard text while it is offered: not while executing,
  // and only while its scope is still allowed.
  std::optional<std::string> last_heard() const;
  bool can_copy_recovery() const;
  // What the bar shows of the held template.
  std::optional<TemplateView> template_view() const;
  // Copies the held template's other version through `copy`, called with no
  // lock held; false when there is none to copy.
  bool copy_template_alternative(const std::function<bool(const std::string&)>& copy) const;

  // The draft of the template being edited, for the editor's preview field.
  void set_template_preview(std::optional<protocol::generated::TemplateDraft> draft);
  std::optional<protocol::generated::TemplateDraft> template_preview() const;

  // Copies the recovery text through `copy`, called with no lock held. On a
  // successful copy the text is dropped unless the loop replaced it
  // meanwhile. Answers whether the copy was made.
  bool copy_recovery(const std::function<bool(const std::string&)>& copy);

  // Sets what is called after each write of the connect view, on the
  // writer's thread with no lock held: a reader waiting for the loop's
  // state (the preferences it holds) blocks on that call instead of
  // sampling the view. Null, the default, calls nothing.
  void listen_connect_changes(void (*changed)());

 private:
  // Calls the listener read under the lock once the lock is released: it is
  // declared before the lock, so it is destroyed after it.
  struct ConnectTold {
    ConnectTold() = default;
    ConnectTold(const ConnectTold&) = delete;
    ConnectTold& operator=(const ConnectTold&) = delete;
    ~ConnectTold() {
      if (changed != nullptr) changed();
    }
    void (*changed)() = nullptr;
  };

  const std::shared_ptr<const async::ClientClock> clock_;
  const std::shared_ptr<client::policy::ApplicationPolicyAccess> policy_;
  mutable std::mutex published_mutex_;
  Published published_;
  mutable std::mutex connect_mutex_;
  ConnectView connect_;
  void (*connect_changed_)() = nullptr;
  mutable std::mutex preview_mutex_;
  std::optional<protocol::generated::TemplateDraft> template_preview_;
};

}  // namespace velunor::session

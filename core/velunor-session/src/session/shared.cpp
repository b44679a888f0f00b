#include "velunor/session/session/shared.hpp"

#include <limits>

#include "velunor/protocol/text/utf16.hpp"
#include "velunor/session/session/template_switch.hpp"

namespace velunor::session {

std::uint64_t held_text_bytes(std::initializer_list<std::optional<std::u16string_view>> texts) {
  std::uint64_t total = 0;
  for (const auto& text : texts) {
    if (!text) continue;
    const std::uint64_t bytes = protocol::text::utf8_from_utf16(*text).size();
    total = bytes > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                      : total + bytes;
  }
  return total;
}

SessionShared::SessionShared(std::shared_ptr<const async::ClientClock> clock,
                             std::shared_ptr<client::policy::ApplicationPolicyAccess> policy)
    : clock_(std::move(clock)), policy_(std::move(policy)) {}

void SessionShared::listen_connect_changes(void (*changed)()) {
  const std::lock_guard lock(connect_mutex_);
  connect_changed_ = changed;
}

DictationPhase SessionShared::phase() const {
  return published([](const Published& p) { return p.phase; });
}

bool SessionShared::is_busy() const {
  return published([](const Published& p) { return p.busy; });
}

bool SessionShared::claims_escape() const {
  return published([](const Published& p) { return p.claims_escape; });
}

SessionCensus SessionShared::census() const {
  return published([](const Published& p) { return p.census; });
}

std::optional<std::string> SessionShared::last_heard() const {
  return published([&](const Published& p) -> std::optional<std::string> {
    if (p.executing || !p.last_heard || !recovery::recovery_allowed(p.last_heard->scope, policy_.get())) {
      return std::nullopt;
    }
    return p.last_heard->heard;
  });
}

bool SessionShared::can_copy_recovery() const {
  return published([&](const Published& p) {
    return !p.executing && p.recovery && recovery::recovery_allowed(p.recovery->scope, policy_.get());
  });
}

bool SessionShared::copy_recovery(const std::function<bool(const std::string&)>& copy) {
  std::optional<std::string> text;
  std::uint64_t generation = 0;
  published([&](const Published& p) {
    if (!p.executing && p.recovery && recovery::recovery_allowed(p.recovery->scope, policy_.get())) {
      text = p.recovery->text;
      generation = p.recovery_generation;
    }
  });
  if (!text || !copy(*text)) return false;
  published([&](Published& p) {
    if (p.recovery_generation == generation) {
      p.recovery.reset();
      ++p.recovery_generation;
    }
  });
  return true;
}

std::optional<TemplateView> SessionShared::template_view() const {
  return published([&](const Published& p) { return template_held::shown(p, policy_.get()); });
}

bool SessionShared::copy_template_alternative(const std::function<bool(const std::string&)>& copy) const {
  const auto text =
      published([&](const Published& p) { return template_switch::template_alternative(p, policy_.get()); });
  return text && copy(*text);
}

void SessionShared::set_template_preview(std::optional<protocol::generated::TemplateDraft> draft) {
  const std::lock_guard lock(preview_mutex_);
  template_preview_ = std::move(draft);
}

std::optional<protocol::generated::TemplateDraft> SessionShared::template_preview() const {
  const std::lock_guard lock(preview_mutex_);
  return template_preview_;
}

}  // namespace velunor::session

#include "velunor/session/target/cleared_target.hpp"

namespace velunor::session::target {

ClearedTarget::ClearedTarget(CapturedTarget target)
    : target_(std::move(target)),
      context_latch_(std::make_shared<std::atomic<bool>>(false)),
      replacement_latch_(std::make_shared<std::atomic<bool>>(false)) {}

bool ClearedTarget::claim_context() const noexcept { return !context_latch_->exchange(true); }
bool ClearedTarget::claim_replacement() const noexcept { return !replacement_latch_->exchange(true); }
bool ClearedTarget::context_latch_set() const noexcept { return context_latch_->load(); }
bool ClearedTarget::replacement_latch_set() const noexcept { return replacement_latch_->load(); }

std::ostream& operator<<(std::ostream& out, const ClearedTarget& cleared) {
  return out << "ClearedTarget { target: " << cleared.target()
             << ", context_latch: " << (cleared.context_latch_set() ? "true" : "false")
             << ", replacement_latch: " << (cleared.replacement_latch_set() ? "true" : "false") << " }";
}

}  // namespace velunor::session::target

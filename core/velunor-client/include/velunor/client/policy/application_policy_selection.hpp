#pragma once

#include <atomic>
#include <memory>

namespace velunor::client::policy {

// Whether a platform-support discovery in flight is still the current one.
// True when made; cleared once by the coordinator that owns the discovery and
// never set again (a new discovery gets a new selection).
class ApplicationPolicySelection {
 public:
  static std::shared_ptr<ApplicationPolicySelection> make() {
    return std::shared_ptr<ApplicationPolicySelection>(new ApplicationPolicySelection());
  }

  // Acquire: a reader that sees false also sees what the clearer did before.
  bool is_current() const noexcept { return current_.load(std::memory_order_acquire); }
  void clear() noexcept { current_.store(false, std::memory_order_release); }

 private:
  ApplicationPolicySelection() = default;

  std::atomic<bool> current_{true};
};

}  // namespace velunor::client::policy

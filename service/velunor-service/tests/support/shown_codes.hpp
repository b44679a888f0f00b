#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/service/identity/sign_in.hpp"

namespace velunor::service::testing {

// Where the service in this process shows its sign-in codes: kept, as the
// person's desktop would show them, with the attempts withdrawn from view.
class ShownCodes final : public identity::CodeDisplay {
 public:
  struct Shown {
    std::string attempt;
    std::string email;
    std::string code;
    std::int64_t lifetime_ms = 0;
  };

  void show(std::string_view attempt, std::string_view email, std::string_view code,
            std::int64_t lifetime_ms) override {
    std::lock_guard lock(mutex_);
    shown_.push_back({std::string(attempt), std::string(email), std::string(code), lifetime_ms});
  }
  void withdraw(std::string_view attempt) override {
    std::lock_guard lock(mutex_);
    withdrawn_.emplace_back(attempt);
  }

  // The last code shown, or the attempt's; empty when none was.
  std::string last_code(std::string_view attempt = {}) const {
    std::lock_guard lock(mutex_);
    for (auto one = shown_.rbegin(); one != shown_.rend(); ++one) {
      if (attempt.empty() || one->attempt == attempt) return one->code;
    }
    return {};
  }
  std::vector<Shown> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  std::vector<std::string> withdrawn() const {
    std::lock_guard lock(mutex_);
    return withdrawn_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Shown> shown_;
  std::vector<std::string> withdrawn_;
};

}  // namespace velunor::service::testing

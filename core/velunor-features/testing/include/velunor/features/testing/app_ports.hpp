#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "velunor/features/settings/ports.hpp"
#include "velunor/features/testing/content_ports.hpp"

// The shell's application chooser and names as the panes' tests use them:
// each records what it was asked; the chooser answers at once, when the test
// says, or never.
namespace velunor::features::testing {

class HeldAppChooser final : public settings::AppChooser {
 public:
  std::string debug_form() const override { return "HeldAppChooser"; }

  void choose(Reply reply) override {
    std::optional<std::optional<std::string>> now;
    {
      std::lock_guard lock(mutex_);
      now = inline_;
      if (!now) held_.push_back(std::move(reply));
    }
    asked.add(1);
    if (now) reply(std::move(*now));
  }

  // Every later choice answers `bundle_id` at once.
  void answer_inline(std::optional<std::string> bundle_id) {
    std::lock_guard lock(mutex_);
    inline_ = std::move(bundle_id);
  }
  // Answers the oldest held choice; false when none is held.
  bool answer(std::optional<std::string> bundle_id) {
    Reply reply;
    {
      std::lock_guard lock(mutex_);
      if (held_.empty()) return false;
      reply = std::move(held_.front());
      held_.pop_front();
    }
    reply(std::move(bundle_id));
    return true;
  }

  Recorded<int> asked;

 private:
  std::mutex mutex_;
  std::optional<std::optional<std::string>> inline_;
  std::deque<Reply> held_;
};

// Answers the names it was given; records every id asked.
class FixedAppNames final : public settings::AppNames {
 public:
  explicit FixedAppNames(std::map<std::string, std::string> names = {}) : names_(std::move(names)) {}
  std::string debug_form() const override { return "FixedAppNames"; }

  std::optional<std::string> name(const std::string& bundle_id) override {
    asked.add(bundle_id);
    const auto found = names_.find(bundle_id);
    if (found == names_.end()) return std::nullopt;
    return found->second;
  }

  Recorded<std::string> asked;

 private:
  const std::map<std::string, std::string> names_;
};

// Each name waits for the test's answer (a minute at most, then none), so
// that a test can keep one request in flight while the next one queues.
class HeldAppNames final : public settings::AppNames {
 public:
  std::string debug_form() const override { return "HeldAppNames"; }

  std::optional<std::string> name(const std::string& bundle_id) override {
    asked.add(bundle_id);
    std::unique_lock lock(mutex_);
    answered_.wait_for(lock, std::chrono::minutes(1), [&] { return !answers_.empty(); });
    if (answers_.empty()) return std::nullopt;
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }

  // The answer to the oldest name asked, or to the next one.
  void answer(std::optional<std::string> name) {
    {
      std::lock_guard lock(mutex_);
      answers_.push_back(std::move(name));
    }
    answered_.notify_all();
  }

  Recorded<std::string> asked;

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  std::deque<std::optional<std::string>> answers_;
};

}  // namespace velunor::features::testing

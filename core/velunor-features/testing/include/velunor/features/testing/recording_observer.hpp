#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "velunor/features/screen/state_observer.hpp"

namespace velunor::features::testing {

// Records each revision it is told with the thread that told it, and lets a
// test wait until a revision is seen. An optional reader runs inside
// `changed`, as a shell observer that reads the state there would.
class RecordingObserver final : public screen::StateObserver {
 public:
  struct Told {
    std::uint64_t revision;
    std::thread::id thread;
  };

  explicit RecordingObserver(std::string name = "RecordingObserver") : name_(std::move(name)) {}

  void changed(std::uint64_t revision) override;
  std::string debug_form() const override { return name_; }

  // Runs inside every later `changed`, before it is recorded.
  void set_reader(std::function<void(std::uint64_t)> reader);

  std::vector<Told> told() const;
  std::vector<std::uint64_t> revisions() const;
  // Blocks until a revision of at least `revision` was told; false only when
  // none came within a minute (a hung test, not a slow one).
  bool wait_for(std::uint64_t revision) const;

 private:
  const std::string name_;
  mutable std::mutex mutex_;
  mutable std::condition_variable seen_;
  std::vector<Told> told_;
  std::function<void(std::uint64_t)> reader_;
};

}  // namespace velunor::features::testing

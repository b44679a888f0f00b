#pragma once

#include <cstddef>
#include <optional>

#include "VelunorPlatform/Autostart/autostart.hpp"

namespace VelunorPlatform::Simulated {

// The application's autostart entry as the session keeps it: there or not,
// changed by adding and removing it, and failures a test sets.
class ScriptedAutostart final : public Autostart {
 public:
  bool startsAtLogin() override { return present_; }
  std::expected<void, int> add() override;
  std::expected<void, int> remove() override;
  void showEntries() override { ++entriesShown_; }

  // As the person's file manager or desktop leaves it.
  void setStartsAtLogin(bool present) { present_ = present; }
  // The calls fail with that errno from now on; nothing lets them succeed.
  void failAdding(std::optional<int> error) { addFailure_ = error; }
  void failRemoving(std::optional<int> error) { removeFailure_ = error; }
  std::size_t entriesShown() const noexcept { return entriesShown_; }

 private:
  bool present_ = false;
  std::optional<int> addFailure_;
  std::optional<int> removeFailure_;
  std::size_t entriesShown_ = 0;
};

}  // namespace VelunorPlatform::Simulated

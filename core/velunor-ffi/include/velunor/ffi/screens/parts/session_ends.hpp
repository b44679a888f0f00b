#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

namespace velunor::ffi::screens {

enum class SessionEndKind : std::uint8_t {
  // The account session ended: what the reliability diagnostics hold for
  // it must go.
  reliability,
  // The account signed out.
  signedOut,
};

// The core's side of an ended account session.
class CoreSessionEnds {
 public:
  virtual ~CoreSessionEnds() = default;
  // Clears the reliability records of the ended session; a core without a
  // server client has none and does nothing.
  virtual void end_reliability() = 0;
  // Tells every live screen that the account signed out.
  virtual void signed_out() = 0;
};

// How the navigator and the setup signals tell the core that an account
// session ended. The screen parts exist before the core does, so the core
// registers itself afterwards, once; before that, and after the core is
// gone, an end reaches nobody and fails nothing.
class SessionEnds {
 public:
  // Fills the slot; false, and the slot unchanged, when it was filled
  // already.
  bool set(std::weak_ptr<CoreSessionEnds> core);

  // Hands the kinds to the core in list order, holding it alive meanwhile.
  void end(std::span<const SessionEndKind> ends) const;

 private:
  mutable std::mutex mutex_;
  bool filled_ = false;
  std::weak_ptr<CoreSessionEnds> core_;
};

}  // namespace velunor::ffi::screens

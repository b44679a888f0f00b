#pragma once

#include <memory>
#include <span>
#include <vector>

#include "VelunorAgent/Linux/x11/Tap/xinput_key_source.hpp"
#include "VelunorAgent/Tap/hold_key_source.hpp"

namespace VelunorAgent::Linux {

// The hold keys of an X11 session: the raw keys that XInput 2 reports for
// every keyboard (`keys`), read by the hold matchers every reader of raw
// keys shares, told as holds. Nothing is grabbed: the focused application
// still receives every key. As the hold of a modifier key begins, the raw
// source first makes it a chord with a key bound to nothing (see
// XInputKeySource), before anyone hears that the hold began. Escape
// pressed alone, which does nothing to a hold, is told as well. The raw
// source's disruptions (accessibility turned off, the connection lost) are
// passed on as they come.
class XInputHoldKeys final : public HoldKeySource {
 public:
  explicit XInputHoldKeys(std::shared_ptr<XInputKeySource> keys);
  ~XInputHoldKeys() override;
  XInputHoldKeys(const XInputHoldKeys&) = delete;
  XInputHoldKeys& operator=(const XInputHoldKeys&) = delete;

  void listenFor(std::span<const HoldToTalkKey> keys) override;
  // False without keys, or when the X server cannot be reached or has no
  // XInput 2.
  bool install(HoldKeyHandlers handlers) override;
  void uninstall() override;

 private:
  struct Installation;
  void hear(Installation& installation, const KeyEventSnapshot& event);

  std::shared_ptr<XInputKeySource> keys_;
  std::vector<HoldToTalkKey> wanted_;
  std::shared_ptr<Installation> installed_;
};

}  // namespace VelunorAgent::Linux

#pragma once

#include <memory>

#include "VelunorAgent/Tap/global_key_tap.hpp"
#include "VelunorPlatform/Simulated/world.hpp"

namespace VelunorAgent::Simulated {

// The global key tap of the simulated desktop: the session's keys, heard
// before the application in front gets them, which the handler may keep
// from it. The keys this process sends itself pass untouched. The session
// may refuse the keys (install answers false) or stop telling them (the
// handler was too slow: a time-out; accessibility turned off: the person's
// input), until reenable. Every copy drives the same tap; dropping the last
// copy leaves an installed tap running: the owner uninstalls.
class SessionKeyTap final : public GlobalKeyTap {
 public:
  explicit SessionKeyTap(VelunorPlatform::Simulated::World& world);

  KeyModifiers currentModifiers() override;
  bool install(KeySnapshotHandler handler, TapDisruptionHandler disrupted) override;
  bool reenable() override;
  void uninstall() override;

 private:
  struct Installed;
  VelunorPlatform::Simulated::World* world_;
  std::shared_ptr<Installed> installed_;
};

}  // namespace VelunorAgent::Simulated

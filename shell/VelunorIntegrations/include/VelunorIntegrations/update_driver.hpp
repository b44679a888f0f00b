#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Base/platform_error.hpp"
#include "VelunorShellSupport/app_updating.hpp"
#include "VelunorShellSupport/update_relaunch_gate.hpp"
#include "VelunorShellSupport/update_state.hpp"

namespace VelunorIntegrations {

// The answer to a framework request that waits for a decision.
enum class UpdateChoice : std::uint8_t { install, dismiss };

// How far a found update already is.
enum class UpdateStage : std::uint8_t { notDownloaded, downloaded, installing };

// The update in hand and its one-line summary.
struct CurrentUpdate {
  VelunorShellSupport::UpdateVersion version;
  std::string summary;
  friend bool operator==(const CurrentUpdate&, const CurrentUpdate&) = default;
};

// The state machine that the framework's requests drive, publishing one
// UpdateState. Main thread. Made shared: the actions it leaves with the
// relaunch gate hold it weakly.
class UpdateDriver : public std::enable_shared_from_this<UpdateDriver> {
 public:
  using Reply = std::function<void(UpdateChoice)>;
  using LastChecked = std::function<std::optional<std::int64_t>()>;

  explicit UpdateDriver(VelunorShellSupport::UpdateRelaunchGate& gate) : gate_(&gate) {}

  const VelunorShellSupport::UpdateState& state() const noexcept { return state_; }
  VelunorShellSupport::UpdateRelaunchGate& gate() const noexcept { return *gate_; }
  // Observers hear of a change, in the order they came; an equal state is
  // no change.
  void setState(VelunorShellSupport::UpdateState state);
  void observe(VelunorShellSupport::UpdateObserver observer) { observers_.push_back(std::move(observer)); }

  void setLastChecked(LastChecked lastChecked) { lastChecked_ = std::move(lastChecked); }
  std::optional<std::int64_t> lastChecked() const { return lastChecked_ ? lastChecked_() : std::nullopt; }
  const std::optional<CurrentUpdate>& current() const noexcept { return current_; }
  void setCurrent(std::optional<CurrentUpdate> current) { current_ = std::move(current); }
  bool hasPendingChoice() const noexcept { return static_cast<bool>(pendingChoice_); }

  // An update was found. Only the newest can be accepted: a reply still
  // waiting is dismissed first.
  void found(VelunorShellSupport::UpdateVersion version, std::string_view summary, UpdateStage stage,
             bool userInitiated, bool automatic, Reply reply);
  // Accepts the update waiting in `available`; otherwise nothing.
  void installNow();
  void readyToInstall(Reply reply);
  void willInstallOnQuit(VelunorShellSupport::UpdateVersion version, std::string_view summary,
                         std::function<void()> immediately);
  void downloadStarted(std::optional<VelunorShellSupport::UpdateVersion> version, std::string_view summary);
  // Back to idle, except where the state still asks something of the user
  // (available, ready) or shows a failure.
  void dismissed();
  void cycleFinished(const std::optional<VelunorPlatform::PlatformError>& error);
  // No update: nothing in hand, idle as of the last check.
  void noUpdate();

  // The description's non-empty lines, each without its spaces and tabs at
  // either end, joined by one space.
  static std::string oneLine(std::string_view text);

 private:
  // Installs once the gate lets it, then passes the answer on whether or
  // not the driver is still there.
  void installWhenIdle(std::function<void()> answer);

  VelunorShellSupport::UpdateRelaunchGate* gate_;
  VelunorShellSupport::UpdateState state_{VelunorShellSupport::UpdateState::idle{}};
  std::vector<VelunorShellSupport::UpdateObserver> observers_;
  LastChecked lastChecked_;
  std::optional<CurrentUpdate> current_;
  Reply pendingChoice_;
};

}  // namespace VelunorIntegrations

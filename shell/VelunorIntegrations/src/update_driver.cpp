#include "VelunorIntegrations/update_driver.hpp"

#include <cstddef>
#include <utility>

#include "VelunorIntegrations/feed_error_table.hpp"
#include "VelunorPlatform/Updates/updaters.hpp"
#include "VelunorShellSupport/white_space.hpp"

namespace VelunorIntegrations {

using VelunorShellSupport::UpdateState;
using VelunorShellSupport::UpdateVersion;

namespace {

// The length of the line break at index, or 0: LF, VT, FF, CR (a CR LF
// pair is two breaks with nothing between), NEL, LS and PS.
std::size_t lineBreakAt(std::string_view text, std::size_t index) {
  const char c = text[index];
  if (c == '\n' || c == '\v' || c == '\f' || c == '\r') return 1;
  const auto rest = text.substr(index);
  if (rest.starts_with("\xC2\x85")) return 2;
  if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
  return 0;
}

}  // namespace

void UpdateDriver::setState(UpdateState state) {
  if (state == state_) return;
  state_ = std::move(state);
  // A copy: an observer may register another.
  const auto observers = observers_;
  for (const auto& observer : observers) observer(state_);
}

std::string UpdateDriver::oneLine(std::string_view text) {
  std::string joined;
  const auto add = [&joined](std::string_view piece) {
    const auto trimmed = VelunorShellSupport::trimmingSpacesAndTabs(piece);
    if (trimmed.empty()) return;
    if (!joined.empty()) joined += ' ';
    joined += trimmed;
  };
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto length = lineBreakAt(text, i);
    if (length == 0) {
      ++i;
      continue;
    }
    add(text.substr(start, i - start));
    i += length;
    start = i;
  }
  add(text.substr(start));
  return joined;
}

void UpdateDriver::installWhenIdle(std::function<void()> answer) {
  gate_->whenIdle([weak = weak_from_this(), answer = std::move(answer)] {
    if (const auto driver = weak.lock(); driver && driver->current_) {
      driver->setState({UpdateState::installing{driver->current_->version}});
    }
    answer();
  });
}

void UpdateDriver::found(UpdateVersion version, std::string_view summary, UpdateStage stage, bool userInitiated,
                         bool automatic, Reply reply) {
  current_ = CurrentUpdate{version, oneLine(summary)};
  if (auto older = std::exchange(pendingChoice_, nullptr)) older(UpdateChoice::dismiss);
  if (stage == UpdateStage::notDownloaded && (automatic || userInitiated)) {
    setState({UpdateState::downloading{std::move(version)}});
    reply(UpdateChoice::install);
    return;
  }
  if (!automatic && !userInitiated) {
    pendingChoice_ = std::move(reply);
    setState({UpdateState::available{std::move(version)}});
    return;
  }
  setState({UpdateState::ready{std::move(version), current_->summary}});
  installWhenIdle([reply = std::move(reply)] { reply(UpdateChoice::install); });
}

void UpdateDriver::installNow() {
  if (!pendingChoice_ || !current_) return;
  auto reply = std::exchange(pendingChoice_, nullptr);
  setState({UpdateState::downloading{current_->version}});
  reply(UpdateChoice::install);
}

void UpdateDriver::readyToInstall(Reply reply) {
  if (!current_) {
    reply(UpdateChoice::dismiss);
    return;
  }
  setState({UpdateState::ready{current_->version, current_->summary}});
  installWhenIdle([reply = std::move(reply)] { reply(UpdateChoice::install); });
}

void UpdateDriver::willInstallOnQuit(UpdateVersion version, std::string_view summary,
                                     std::function<void()> immediately) {
  current_ = CurrentUpdate{std::move(version), oneLine(summary)};
  setState({UpdateState::ready{current_->version, current_->summary}});
  installWhenIdle(std::move(immediately));
}

void UpdateDriver::downloadStarted(std::optional<UpdateVersion> version, std::string_view summary) {
  if (version) current_ = CurrentUpdate{std::move(*version), oneLine(summary)};
  if (current_) setState({UpdateState::downloading{current_->version}});
}

void UpdateDriver::dismissed() {
  pendingChoice_ = nullptr;
  const bool settles = std::holds_alternative<UpdateState::idle>(state_.value) ||
                       std::holds_alternative<UpdateState::downloading>(state_.value) ||
                       std::holds_alternative<UpdateState::installing>(state_.value) ||
                       std::holds_alternative<UpdateState::off>(state_.value) ||
                       std::holds_alternative<UpdateState::checking>(state_.value);
  if (settles) noUpdate();
}

void UpdateDriver::noUpdate() {
  current_.reset();
  setState({UpdateState::idle{lastChecked()}});
}

void UpdateDriver::cycleFinished(const std::optional<VelunorPlatform::PlatformError>& error) {
  if (!error) {
    dismissed();
  } else if (error->domain() == VelunorPlatform::ErrorDomain::updates &&
             error->code() == VelunorPlatform::UpdateErrorCode::noUpdate) {
    noUpdate();
  } else {
    setState({UpdateState::failed{FeedErrorTable::failure(*error)}});
  }
}

}  // namespace VelunorIntegrations

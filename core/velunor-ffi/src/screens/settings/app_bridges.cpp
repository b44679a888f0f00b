#include "velunor/ffi/screens/settings/app_bridges.hpp"

namespace velunor::ffi::screens::settings {

ChooseReply::~ChooseReply() {
  if (reply_) reply_(std::nullopt);
}

void ChooseReply::finish(const std::optional<std::string>& bundle_id) {
  features::settings::AppChooser::Reply taken;
  {
    std::lock_guard lock(mutex_);
    taken = std::move(reply_);
    reply_ = nullptr;
  }
  // Called outside the lock: the reply posts to the screen's inbox.
  if (taken) taken(bundle_id);
}

void ChooserBridge::choose(Reply reply) {
  shell_->choose(std::make_shared<ChooseReply>(std::move(reply)));
}

}  // namespace velunor::ffi::screens::settings

#include "velunor/ffi/screens/settings/app_bridges.hpp"

namespace velunor::ffi::screens::settings {

void ChooserBridge::choose(Reply reply) { shell_->choose(std::make_shared<ChooseReply>(std::move(reply))); }

void InstallerBridge::move_and_relaunch(Reply reply) {
  shell_->move_and_relaunch(std::make_shared<MoveReply>(std::move(reply)));
}

}  // namespace velunor::ffi::screens::settings

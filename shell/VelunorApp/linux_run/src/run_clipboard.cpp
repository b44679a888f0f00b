#include "run_clipboard.hpp"

#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"
#include "VelunorPlatform/Linux/testing/clipboard_answers.hpp"
#include "VelunorPlatform/Linux/testing/desktop_session.hpp"
#include "VelunorPlatform/Linux/wayland/Pasteboard/data_control_pasteboard.hpp"
#include "VelunorPlatform/Linux/x11/Pasteboard/x11_pasteboard.hpp"
#include "run_session.hpp"

namespace VelunorApp::LinuxRun {

std::vector<std::uint8_t> everyByte() {
  std::vector<std::uint8_t> bytes;
  for (int round = 0; round < 3; ++round)
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

ClipboardHolding clipboardHolding(VelunorPlatform::Pasteboard& clipboard) {
  ClipboardHolding holding;
  const auto items = testing::listedItems(clipboard);
  if (!items) return holding;
  for (const auto& item : *items)
    for (const auto& type : item->types())
      if (auto bytes = testing::readBytes(*item, type)) holding.emplace(type, std::move(*bytes));
  return holding;
}

bool offerOne(VelunorPlatform::Pasteboard& clipboard, const ClipboardEntries& types) {
  namespace testing = VelunorPlatform::Linux::testing;
  (void)testing::clearAnswer(clipboard);
  auto item = clipboard.makeItem();
  for (const auto& [type, bytes] : types)
    if (!item->setData(type, bytes)) return false;
  return testing::writeAnswer(clipboard, {item});
}

std::unique_ptr<VelunorPlatform::Pasteboard> connectClipboard(const RunSession& run) {
  namespace Linux = VelunorPlatform::Linux;
  if (!run.wayland()) {
    auto board = Linux::X11Pasteboard::connect(run.setup.session.display());
    return board ? std::unique_ptr<VelunorPlatform::Pasteboard>(std::move(board)) : nullptr;
  }
  const auto socket = Linux::waylandSocket(Linux::SessionVariables::ofThisProcess());
  if (!socket) return nullptr;
  return Linux::DataControlPasteboard::connect(*socket);
}

std::unique_ptr<VelunorPlatform::Pasteboard> connectPrimarySelection(const RunSession& run) {
  namespace Linux = VelunorPlatform::Linux;
  if (run.wayland()) return nullptr;
  return Linux::X11Pasteboard::connect(run.setup.session.display(), Linux::X11Pasteboard::defaultAnswerLimit,
                                       Linux::X11Pasteboard::Selection::primary);
}

}  // namespace VelunorApp::LinuxRun

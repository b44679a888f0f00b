#include "run_clipboard.hpp"

#include <future>
#include <optional>
#include <type_traits>

#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"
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
  // The run waits for each answer (the clipboard's thread gives it within
  // its answer limit).
  const auto waited = [](auto start, auto* value) {
    using T = std::remove_pointer_t<decltype(value)>;
    std::promise<T> promise;
    auto answered = promise.get_future();
    start([&promise](T given) { promise.set_value(std::move(given)); });
    *value = answered.get();
  };
  ClipboardHolding holding;
  VelunorPlatform::Pasteboard::Items items;
  waited([&](auto answer) { clipboard.readItems(std::move(answer)); }, &items);
  if (!items) return holding;
  for (const auto& item : *items)
    for (const auto& type : item->types()) {
      std::optional<VelunorPlatform::PasteboardBytes> bytes;
      waited([&](auto answer) { item->readData(type, std::move(answer)); }, &bytes);
      if (bytes) holding.emplace(type, std::move(*bytes));
    }
  return holding;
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

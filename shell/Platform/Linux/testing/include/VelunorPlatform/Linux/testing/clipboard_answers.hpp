#pragma once

#include <future>
#include <optional>
#include <string>

#include "VelunorPlatform/Pasteboard/pasteboard.hpp"

namespace VelunorPlatform::Linux::testing {

// The clipboard's list and a type's bytes, each waited for until its answer
// comes (from the pasteboard's own thread, within its answer limit): for the
// tests and the dictation run, which take them in one piece.
inline Pasteboard::Items listedItems(Pasteboard& board) {
  std::promise<Pasteboard::Items> promise;
  auto answered = promise.get_future();
  board.readItems([&promise](Pasteboard::Items items) { promise.set_value(std::move(items)); });
  return answered.get();
}

inline std::optional<PasteboardBytes> readBytes(const PasteboardItem& item, const std::string& type) {
  std::promise<std::optional<PasteboardBytes>> promise;
  auto answered = promise.get_future();
  item.readData(type, [&promise](std::optional<PasteboardBytes> bytes) { promise.set_value(std::move(bytes)); });
  return answered.get();
}

}  // namespace VelunorPlatform::Linux::testing

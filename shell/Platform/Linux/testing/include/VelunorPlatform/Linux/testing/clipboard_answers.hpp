#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorPlatform/Pasteboard/pasteboard.hpp"
#include "VelunorPlatform/Threads/waited_answer.hpp"

namespace VelunorPlatform::Linux::testing {

// The clipboard's list, a type's bytes, a clear and a write, each waited
// for until its answer comes (from the pasteboard's own thread, within its
// answer limit): for the tests, which take them in one piece.
inline Pasteboard::Items listedItems(Pasteboard& board) {
  return waitedAnswer<Pasteboard::Items>([&](auto answer) { board.readItems(std::move(answer)); });
}

inline std::optional<PasteboardBytes> readBytes(const PasteboardItem& item, const std::string& type) {
  return waitedAnswer<std::optional<PasteboardBytes>>([&](auto answer) { item.readData(type, std::move(answer)); });
}

inline PasteboardClear clearAnswer(Pasteboard& board) {
  return waitedAnswer<PasteboardClear>([&](auto answer) { board.clear(std::move(answer)); });
}

inline bool writeAnswer(Pasteboard& board, std::vector<std::shared_ptr<PasteboardItem>> items) {
  return waitedAnswer<bool>([&](auto answer) { board.write(std::move(items), std::move(answer)); });
}

}  // namespace VelunorPlatform::Linux::testing

#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "VelunorPlatform/Pasteboard/pasteboard.hpp"

namespace VelunorPlatform::Linux {

class WaylandConnection;

// The general pasteboard of a Wayland session whose compositor offers the
// data-control protocol (wlroots' compositors, KDE's): the seat's
// clipboard read and owned by a client that has no window with the
// keyboard, over the process's compositor connection and a thread of the
// pasteboard's own. The thread handles the pasteboard's events of the process's
// compositor connection (on a queue of their own): it hands what this
// process offers to the programs that ask for it at once, whatever the main
// thread is doing, and carries out the main thread's calls, each of which waits at
// most its answer limit for every answer it needs (from the compositor, or
// the bytes of another program's offer, each wait begun again while they
// keep coming). The list, a type's bytes, a clear and a write answer on
// that thread, the main thread never held; the owner change and the count
// of takers wait for it.
//
// The clipboard has one item: its MIME types as their owner offers them,
// each read when asked. Writing makes this process the owner, offering
// exactly the types set on the item, and this process's own text (the
// desktop's text type beside the concealing marker) as X11's UTF8_STRING as
// well, which some programs ask for; clearing empties the seat's clipboard.
// Every new selection the compositor announces is a change of owner, and
// so is a clear; the announcement of this process's own write or clear is
// the call's own. Nothing the clipboard holds is logged.
//
// What this process offers goes when it ends: Wayland keeps no clipboard
// of a client that has gone.
class DataControlPasteboard final : public VelunorPlatform::Pasteboard {
 public:
  // The longest wait for each answer of the compositor or another program.
  static constexpr std::chrono::milliseconds defaultAnswerLimit{250};

  // The longest wait for the compositor's first answers to the connection,
  // at the start: a compositor still starting, or drawing in software on a
  // loaded machine, was seen take more than a second to a new client.
  static constexpr std::chrono::seconds connectLimit{5};

  // The clipboard over the process's connection to the compositor; none
  // when the compositor does not answer within the connection's limit or
  // offers no data-control manager or no seat.
  static std::unique_ptr<DataControlPasteboard> connect(std::shared_ptr<WaylandConnection> compositor,
                                                        std::chrono::milliseconds answerLimit = defaultAnswerLimit);
  // The same over a connection of its own to the compositor at `socket`, as
  // another program of the session has.
  static std::unique_ptr<DataControlPasteboard> connect(const std::filesystem::path& socket,
                                                        std::chrono::milliseconds answerLimit = defaultAnswerLimit);
  ~DataControlPasteboard() override;
  DataControlPasteboard(const DataControlPasteboard&) = delete;
  DataControlPasteboard& operator=(const DataControlPasteboard&) = delete;

  OwnerChange lastOwnerChange() override;
  // None when the compositor does not answer in time. The list and each
  // type's bytes are answered from the pasteboard's thread.
  void readItems(std::move_only_function<void(Items)> answer) override;
  void clear(std::move_only_function<void(PasteboardClear)> answer) override;
  std::shared_ptr<PasteboardItem> makeItem() override;
  // One item only: the clipboard holds no more.
  void write(std::vector<std::shared_ptr<PasteboardItem>> items, std::move_only_function<void(bool)> answer) override;
  // The readers the compositor handed the last write's source to.
  std::optional<std::int64_t> takenSinceWrite() override;

  struct Connection;

 private:
  explicit DataControlPasteboard(std::shared_ptr<Connection> connection);
  std::shared_ptr<Connection> connection_;
};

}  // namespace VelunorPlatform::Linux

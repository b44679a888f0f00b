#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Pasteboard/pasteboard.hpp"

namespace VelunorPlatform::Linux {

// The general pasteboard of an X11 session: the CLIPBOARD selection (or,
// made for it, the PRIMARY selection, the text last selected, which some
// terminals paste), over
// Xlib and XFixes on a connection and a thread of its own. The thread owns
// the connection: it answers other programs' requests for what this process
// offers at once, whatever the main thread is doing (large targets in
// increments), and carries out the main thread's calls, each of which waits
// at most its answer limit for every answer it needs from another program.
// The list, a target's bytes, a clear and a write answer on that
// thread, the main thread never held; the owner change and the count of
// takers wait for it.
//
// The clipboard has one item. Reading it lists the targets its owner
// offers (the selection's own bookkeeping targets left out) and reads a
// target's bytes when asked. Writing makes this process the owner, offering
// exactly the types set on the item under their own names, and this
// process's own text (the desktop's text type beside the concealing marker)
// under X11's name for UTF-8 text, UTF8_STRING, as well. Clearing gives the
// ownership up.
//
// Each change of the selection's owner that XFixes reports is a change of
// owner, and so is a clear; the owner change of a write after a clear is
// the clear's own. Every read of the last one is a round trip, so a copy
// another program finished before the call shows. Nothing the clipboard
// holds is logged.
//
// What this process offers when it ends is handed to the session's
// clipboard manager, where there is one; without one it goes, as every X
// client's clipboard does.
class X11Pasteboard final : public VelunorPlatform::Pasteboard {
 public:
  // The longest wait for each answer of another program.
  static constexpr std::chrono::milliseconds defaultAnswerLimit{250};

  enum class Selection : std::uint8_t { clipboard, primary };

  // The named display, or $DISPLAY when the name is empty; none when there
  // is no server or it lacks XFixes.
  static std::unique_ptr<X11Pasteboard> connect(const std::string& display,
                                                std::chrono::milliseconds answerLimit = defaultAnswerLimit,
                                                Selection selection = Selection::clipboard);
  ~X11Pasteboard() override;
  X11Pasteboard(const X11Pasteboard&) = delete;
  X11Pasteboard& operator=(const X11Pasteboard&) = delete;

  OwnerChange lastOwnerChange() override;
  // None when the owner does not say what it offers in time. The list and
  // each target's bytes are answered from the pasteboard's thread.
  void readItems(std::move_only_function<void(Items)> answer) override;
  void clear(std::move_only_function<void(PasteboardClear)> answer) override;
  std::shared_ptr<PasteboardItem> makeItem() override;
  // One item only: the clipboard holds no more.
  void write(std::vector<std::shared_ptr<PasteboardItem>> items, std::move_only_function<void(bool)> answer) override;
  // The requests for a value (not for the list of targets) this process
  // answered from its last write.
  std::optional<std::int64_t> takenSinceWrite() override;
  // A process is known by the connection that made the window it asked
  // from (the X server's client list, XRes).
  bool awaitListingBy(std::int32_t pid) override;

  struct Connection;

 private:
  explicit X11Pasteboard(std::shared_ptr<Connection> connection);
  std::shared_ptr<Connection> connection_;
};

}  // namespace VelunorPlatform::Linux

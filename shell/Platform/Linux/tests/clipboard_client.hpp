#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VelunorPlatform::Linux::tests {

struct AnsweringConnection;

// A clipboard's targets, each with its bytes, in order.
using ClipboardTargets = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// Another program of the tests' desktop that uses the clipboard over a
// connection of its own, written apart from the pasteboard under test.
// A copy owns the CLIPBOARD selection with the given targets and answers
// requests for them from a thread of its own, so it answers while the test
// waits in the pasteboard; a newer copy takes over from it, and exiting
// closes its connection, so that its clipboard goes with it. Made for
// another selection (PRIMARY, the text selected last), it uses that one the
// same way.
class ClipboardClient {
 public:
  explicit ClipboardClient(std::string display, std::string selection = "CLIPBOARD");
  ~ClipboardClient();
  ClipboardClient(const ClipboardClient&) = delete;
  ClipboardClient& operator=(const ClipboardClient&) = delete;

  // Owns the clipboard with these targets once the server has it.
  bool copy(ClipboardTargets targets);
  // From the next copy on, a request for the target is answered only once
  // answerHeld() is called, and refused at the failure limit; `asked` is told
  // on the copy's own thread as each such request comes in. For an owner
  // that takes its time, on an event the test controls.
  void holdBack(std::string target, std::function<void()> asked);
  void answerHeld();
  void exit();
  // Whether its last copy still owns the clipboard.
  bool owns() const;
  // The targets other programs asked its copies for, in order.
  std::vector<std::string> asked() const;

  // What the clipboard offers now (its bookkeeping targets left out) with
  // each target's bytes, read in one piece; none when the owner does not
  // answer. An empty list when nobody owns it.
  std::optional<ClipboardTargets> read() const;
  // The bytes the owner gives for one target; none when nobody owns the
  // clipboard or the owner does not answer.
  std::optional<std::vector<std::uint8_t>> readTarget(const std::string& target) const;
  // The type of each value the last read got, in order.
  const std::vector<std::string>& readTypes() const noexcept { return readTypes_; }
  // Waits until some program owns the clipboard, as the server tells of it.
  bool awaitOwner() const;

  struct Copy;

 private:
  struct Held;

  std::string display_;
  std::string selection_;
  std::shared_ptr<Held> held_;
  std::unique_ptr<Copy> copy_;
  mutable std::vector<std::string> readTypes_;
};

// The session's clipboard manager: it owns CLIPBOARD_MANAGER and, asked to
// save the clipboard, reads every target the clipboard offers and then
// keeps them on it as its own copy, before it answers.
class ClipboardManager {
 public:
  explicit ClipboardManager(std::string display);
  ~ClipboardManager();
  ClipboardManager(const ClipboardManager&) = delete;
  ClipboardManager& operator=(const ClipboardManager&) = delete;

  bool start();
  // How many saves it was asked for.
  int saves() const;

 private:
  std::string display_;
  ClipboardClient keeper_;
  std::unique_ptr<AnsweringConnection> connection_;
  std::atomic<int> saves_{0};
};

}  // namespace VelunorPlatform::Linux::tests

#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Execution/clipboard_outcome.hpp"
#include "VelunorAgent/Execution/dictation_action_executor.hpp"
#include "VelunorAgent/Execution/insertion_diagnostic.hpp"
#include "VelunorAgent/Execution/system_pasteboard.hpp"

namespace VelunorAgent {

// Writes an action through the pasteboard and a paste when the direct
// write cannot carry it, and puts the user's pasteboard back afterwards.
// Main thread.
class ClipboardFallbackExecutor final {
 public:
  // What a restore did to the report: a pasteboard left holding dictated
  // text turns an unverified report into a restore failure, with a notice.
  struct Composed {
    VelunorCore::ActionReport report;
    std::optional<ClipboardNotice> notice;
    friend bool operator==(const Composed&, const Composed&) = default;
  };

  // The text a paste carries: an insertion's or a replacement's, nothing
  // for any other edit.
  static std::string clipboardText(const VelunorCore::InsertionRequest& action);
  // Puts the snapshot back only while the pasteboard still holds this
  // executor's write, the one made under `marker`.
  static RestoreOutcome restore(PasteboardSnapshot snapshot, std::int64_t marker, Pasteboard& on);
  static Composed compose(VelunorCore::ActionReport report, RestoreOutcome restore);
  // Whether a press needs no wait before the pasteboard changes again: for
  // fields that cannot be read back, and for the others.
  static bool pressSettled(const std::optional<VelunorCore::InsertionTrace>& trace);
  static bool settled(const std::optional<VelunorCore::InsertionTrace>& trace);
  // Gives the paste time to land, through the settle schedule, and answers
  // `applied` as soon as a re-read of a pending readback matches. The trace
  // is brought up to date in place.
  static boost::asio::awaitable<VelunorCore::ActionReport> settle(
      VelunorCore::ActionReport report, std::optional<VelunorCore::InsertionTrace>& trace,
      std::shared_ptr<VelunorCore::PendingReadback> pending, bool pasteOnly, std::string actionId,
      std::shared_ptr<InsertionDiagnosticRecorder> diagnostic, FallbackClock& clock);
};

}  // namespace VelunorAgent

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "VelunorAgent/Execution/Record/clipboard_outcome.hpp"
#include "VelunorAgent/Execution/Checks/dictation_action_executor.hpp"
#include "VelunorAgent/Execution/Record/paste_vocabulary.hpp"
#include "VelunorCore/generated/target_context.hpp"

namespace VelunorAgent {

// How one text insertion went, in codes, counts and durations only: never
// text, field contents, application names or identifiers.
struct InsertionDiagnostic {
  enum class Route : std::uint8_t { direct, pasteOnly, clipboardEditor, fallback };
  enum class Phase : std::uint8_t { directWrite, directSettled, pasteWrite, pasteSettled, readbackPoll, restored };
  enum class Gate : std::uint8_t { entered, refused, invalidated };
  enum class LedgerDecision : std::uint8_t { pending, finished, invalidated, expired };

  struct Outcome {
    struct failed {
      VelunorCore::ActionFailureReason reason;
      friend bool operator==(const failed&, const failed&) = default;
    };
    struct unverified {
      VelunorCore::UnverifiedReason reason;
      friend bool operator==(const unverified&, const unverified&) = default;
    };
    struct stale {
      VelunorCore::StaleReason reason;
      friend bool operator==(const stale&, const stale&) = default;
    };
    struct invalidated {
      friend bool operator==(const invalidated&, const invalidated&) = default;
    };
    struct applied {
      friend bool operator==(const applied&, const applied&) = default;
    };
    std::variant<failed, unverified, stale, invalidated, applied> value;
    friend bool operator==(const Outcome&, const Outcome&) = default;

    static Outcome of(const VelunorCore::ActionExecution& execution);
  };

  struct Step {
    Phase phase = Phase::directWrite;
    // Since the recorder started.
    std::chrono::nanoseconds elapsed{};
    std::optional<Gate> gate;
    std::optional<VelunorCore::InsertionTrace> trace;
    Outcome result{Outcome::invalidated{}};
    friend bool operator==(const Step&, const Step&) = default;
  };

  // The diagnostic's route for a target's insertion route; a target with
  // no route was tried directly.
  static Route routeOf(VelunorCore::InsertionRoute route) noexcept;

  Route route = Route::direct;
  std::vector<Step> steps;
  Outcome result{Outcome::invalidated{}};
  std::optional<FallbackPath> path;
  RestoreOutcome restore = RestoreOutcome::notNeeded;
  std::optional<LedgerDecision> ledger;
  std::optional<PasteTransportKind> transport;
  std::optional<PasteLookupDiagnostic> lookup;
  bool truncated = false;
  friend bool operator==(const InsertionDiagnostic&, const InsertionDiagnostic&) = default;
};

// The raw values are the case names; a text that names no case gives none.
std::string_view rawValue(InsertionDiagnostic::Route route) noexcept;
std::string_view rawValue(InsertionDiagnostic::Phase phase) noexcept;
std::string_view rawValue(InsertionDiagnostic::Gate gate) noexcept;
std::string_view rawValue(InsertionDiagnostic::LedgerDecision decision) noexcept;
std::optional<InsertionDiagnostic::Route> insertionRoute(std::string_view raw) noexcept;
std::optional<InsertionDiagnostic::Phase> insertionPhase(std::string_view raw) noexcept;
std::optional<InsertionDiagnostic::Gate> insertionGate(std::string_view raw) noexcept;
std::optional<InsertionDiagnostic::LedgerDecision> insertionLedgerDecision(std::string_view raw) noexcept;

// Records the phases of one action as the executors pass them, and finishes
// them into its diagnostic. Main thread.
class InsertionDiagnosticRecorder : public std::enable_shared_from_this<InsertionDiagnosticRecorder> {
 public:
  using Route = InsertionDiagnostic::Route;
  using Phase = InsertionDiagnostic::Phase;
  using Step = InsertionDiagnostic::Step;
  // The step and the instant of the continuous clock at which it was taken.
  using StepHook = std::function<void(const Step&, FallbackClock::Instant)>;

  // The most steps a diagnostic keeps.
  static constexpr std::size_t stepLimit = 8;

  static std::shared_ptr<InsertionDiagnosticRecorder> make(bool pasteOnly, std::shared_ptr<FallbackClock> clock,
                                                           std::function<bool()> detailEnabled);

  Route route;
  std::optional<PasteTransportKind> transport;
  std::optional<PasteLookupDiagnostic> lookup;
  StepHook onStep;

  void record(Phase phase, const VelunorCore::ActionExecution& execution,
              const std::optional<VelunorCore::InsertionTrace>& trace = std::nullopt);
  InsertionDiagnostic finish(const VelunorCore::ActionExecution& execution,
                             const std::optional<ClipboardOutcome>& outcome) const;
  // On only while this recorder lives, its detail is enabled and not
  // revoked; the same detail on every call.
  const ReadbackDetail& readbackDetail();
  // Detail withdrawn while the action runs: the steps so far are dropped
  // and no poll is recorded from now on.
  void revokeDetail();

  const std::vector<Step>& steps() const noexcept { return steps_; }
  bool truncated() const noexcept { return truncated_; }

 private:
  InsertionDiagnosticRecorder(Route route, std::shared_ptr<FallbackClock> clock, std::function<bool()> detailEnabled);
  bool detailOn() const { return !detailRevoked_ && detailEnabled_ && detailEnabled_(); }

  std::shared_ptr<FallbackClock> clock_;
  FallbackClock::Instant start_;
  std::vector<Step> steps_;
  bool truncated_ = false;
  std::function<bool()> detailEnabled_;
  bool detailRevoked_ = false;
  std::optional<ReadbackDetail> readbackDetail_;
};

}  // namespace VelunorAgent

#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "velunor/client/http/response.hpp"
#include "velunor/protocol/generated/diagnostic_manifest.hpp"
#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/protocol/generated/reliability_ids.hpp"
#include "velunor/protocol/generated/session_failures.hpp"

namespace velunor::client::diagnostics {

// How many entries each list of recent diagnostics keeps.
inline constexpr std::size_t kRecentDiagnosticsBound = 20;

// One identifier of a server answer and whether that answer failed.
template <class Id>
struct Answered {
  Id id;
  bool failed = false;

  friend bool operator==(const Answered&, const Answered&) = default;
};

// Records one identifier in a bounded list: a repeat of the latest entry only
// ORs its flag into that entry; a full list first drops its oldest success, or
// its oldest entry when every entry failed, so failures outlive successes.
template <class Id>
void record_answered(std::vector<Answered<Id>>& list, Id id, bool failed) {
  if (!list.empty() && list.back().id == id) {
    list.back().failed = list.back().failed || failed;
    return;
  }
  if (list.size() >= kRecentDiagnosticsBound) {
    auto victim = list.begin();
    for (auto entry = list.begin(); entry != list.end(); ++entry) {
      if (!entry->failed) {
        victim = entry;
        break;
      }
    }
    list.erase(victim);
  }
  list.push_back(Answered<Id>{std::move(id), failed});
}

// The record itself, as `RecentDiagnostics::state` exposes it. Lists are
// oldest first.
struct RecentDiagnosticsRecord {
  std::optional<protocol::generated::DiagnosticManifestTimings> timings;
  std::vector<protocol::generated::SessionId> sessions;
  std::vector<protocol::generated::SessionFailureCode> failures;
  std::vector<Answered<protocol::generated::TraceId>> traces;
  std::vector<Answered<protocol::generated::EdgeRequestId>> edge_request_ids;
  // Set when the latest dictation's timings could not be expressed as
  // manifest timings; a report with diagnostics is refused while it is set.
  bool timings_rejected = false;

  friend bool operator==(const RecentDiagnosticsRecord&, const RecentDiagnosticsRecord&) = default;
};

// A copy of the record for one problem report, identifiers without flags.
struct RecentDiagnosticsSnapshot {
  std::optional<protocol::generated::DiagnosticManifestTimings> timings;
  std::vector<protocol::generated::SessionId> sessions;
  std::vector<protocol::generated::SessionFailureCode> failures;
  std::vector<protocol::generated::TraceId> traces;
  std::vector<protocol::generated::EdgeRequestId> edge_request_ids;
  bool timings_rejected = false;

  // The snapshot of these lists, each cut to its last 20 entries; the timings
  // and the flag are kept as given.
  static RecentDiagnosticsSnapshot recorded(std::vector<protocol::generated::SessionId> sessions,
                                            std::vector<protocol::generated::SessionFailureCode> failures,
                                            std::optional<protocol::generated::DiagnosticManifestTimings> timings,
                                            bool timings_rejected, std::vector<protocol::generated::TraceId> traces,
                                            std::vector<protocol::generated::EdgeRequestId> edge_request_ids);

  friend bool operator==(const RecentDiagnosticsSnapshot&, const RecentDiagnosticsSnapshot&) = default;
};

// The in-memory record of recent dictations and server answers from which a
// problem report's diagnostics are drawn; never persisted. Shared by every
// writer as std::shared_ptr<RecentDiagnostics>; one mutex guards the whole
// record and no operation waits on anything else while holding it.
class RecentDiagnostics {
 public:
  // Exclusive access to the record for as long as it lives. The holder must
  // not call another operation of the same record meanwhile.
  class State {
   public:
    RecentDiagnosticsRecord& operator*() const noexcept { return *record_; }
    RecentDiagnosticsRecord* operator->() const noexcept { return record_; }

   private:
    friend class RecentDiagnostics;
    State(std::mutex& mutex, RecentDiagnosticsRecord& record) : lock_(mutex), record_(&record) {}
    std::unique_lock<std::mutex> lock_;
    RecentDiagnosticsRecord* record_;
  };

  // A trace id the live channel reported for a failed session.
  void record_trace(const protocol::generated::TraceId& trace_id);
  // The identifiers of one answer, each with the answer's flag.
  void record_answer(const http::ResponseCorrelation& correlation, bool failed);
  void record_session(const protocol::generated::SessionId& session_id);
  void record_failure(const protocol::generated::SessionFailureCode& code);
  // Replaces the timings and clears an earlier rejection.
  void record_timings(const protocol::generated::DiagnosticManifestTimings& timings);
  // Back to the empty record.
  void clear();
  State state();
  RecentDiagnosticsSnapshot snapshot() const;

 private:
  mutable std::mutex mutex_;
  RecentDiagnosticsRecord record_;
};

}  // namespace velunor::client::diagnostics

#include "velunor/client/diagnostics/recent_diagnostics.hpp"

#include <utility>

namespace velunor::client::diagnostics {

namespace {

// Appends, dropping the oldest entries beyond the bound.
template <class T>
void append_bounded(std::vector<T>& list, T value) {
  list.push_back(std::move(value));
  if (list.size() > kRecentDiagnosticsBound) {
    list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kRecentDiagnosticsBound));
  }
}

template <class T>
std::vector<T> last_bounded(std::vector<T> list) {
  if (list.size() > kRecentDiagnosticsBound) {
    list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kRecentDiagnosticsBound));
  }
  return list;
}

template <class Id>
std::vector<Id> identifiers(const std::vector<Answered<Id>>& list) {
  std::vector<Id> ids;
  ids.reserve(list.size());
  for (const auto& entry : list) ids.push_back(entry.id);
  return ids;
}

}  // namespace

RecentDiagnosticsSnapshot RecentDiagnosticsSnapshot::recorded(
    std::vector<protocol::generated::SessionId> sessions, std::vector<protocol::generated::SessionFailureCode> failures,
    std::optional<protocol::generated::DiagnosticManifestTimings> timings, bool timings_rejected,
    std::vector<protocol::generated::TraceId> traces,
    std::vector<protocol::generated::EdgeRequestId> edge_request_ids) {
  return RecentDiagnosticsSnapshot{
      .timings = std::move(timings),
      .sessions = last_bounded(std::move(sessions)),
      .failures = last_bounded(std::move(failures)),
      .traces = last_bounded(std::move(traces)),
      .edge_request_ids = last_bounded(std::move(edge_request_ids)),
      .timings_rejected = timings_rejected,
  };
}

void RecentDiagnostics::record_trace(const protocol::generated::TraceId& trace_id) {
  const std::lock_guard lock(mutex_);
  record_answered(record_.traces, trace_id, true);
}

void RecentDiagnostics::record_answer(const http::ResponseCorrelation& correlation, bool failed) {
  const std::lock_guard lock(mutex_);
  if (correlation.trace_id) record_answered(record_.traces, *correlation.trace_id, failed);
  if (correlation.edge_request_id) record_answered(record_.edge_request_ids, *correlation.edge_request_id, failed);
}

void RecentDiagnostics::record_session(const protocol::generated::SessionId& session_id) {
  const std::lock_guard lock(mutex_);
  append_bounded(record_.sessions, session_id);
}

void RecentDiagnostics::record_failure(const protocol::generated::SessionFailureCode& code) {
  const std::lock_guard lock(mutex_);
  append_bounded(record_.failures, code);
}

void RecentDiagnostics::record_timings(const protocol::generated::DiagnosticManifestTimings& timings) {
  const std::lock_guard lock(mutex_);
  record_.timings = timings;
  record_.timings_rejected = false;
}

void RecentDiagnostics::clear() {
  const std::lock_guard lock(mutex_);
  record_ = RecentDiagnosticsRecord{};
}

RecentDiagnostics::State RecentDiagnostics::state() { return State(mutex_, record_); }

RecentDiagnosticsSnapshot RecentDiagnostics::snapshot() const {
  const std::lock_guard lock(mutex_);
  return RecentDiagnosticsSnapshot::recorded(record_.sessions, record_.failures, record_.timings,
                                             record_.timings_rejected, identifiers(record_.traces),
                                             identifiers(record_.edge_request_ids));
}

}  // namespace velunor::client::diagnostics

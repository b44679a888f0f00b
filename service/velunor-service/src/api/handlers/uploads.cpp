// What devices send to be kept: problem reports, reliability events and
// dictation traces; and which attempt-diagnostic generations the service
// takes.
#include "velunor/protocol/generated/dictation_traces.hpp"
#include "velunor/protocol/generated/problem_reports.hpp"
#include "velunor/protocol/generated/reliability_capabilities.hpp"
#include "velunor/protocol/generated/reliability_submission.hpp"
#include "velunor/service/api/handlers.hpp"
#include "velunor/service/api/refusal.hpp"
#include "velunor/service/api/wire.hpp"
#include "velunor/service/identity/random.hpp"
#include "velunor/service/store/uploads.hpp"

namespace velunor::service::api::handlers {
namespace {

namespace generated = protocol::generated;
using protocol::json::JsonValue;
using UploadKind = store::uploads::Kind;

std::optional<http::HttpAnswer> refused_query(const Call& call) {
  if (!call.query.empty()) return refusal::validation_failed("query", "format");
  return std::nullopt;
}

// Keeps each item of the request's list under its identifier member; the
// outcome of each, in order: accepted, or duplicate when kept before.
template <class Request, class Response>
http::HttpAnswer keep_each(Services& services, Call& call, UploadKind kind, std::string_view list,
                           std::string_view key) {
  if (auto refused = refused_query(call)) return *refused;
  auto request = wire::decode_request<Request>(call.request.body);
  if (!request) return request.error();
  const auto json = request->canonical_json();
  protocol::json::JsonArray outcomes;
  auto done = services.db.transaction<void>([&]() -> store::Stored<void> {
    for (const auto& item : *json.get(list)->if_array()) {
      auto kept = store::uploads::keep(services.db, kind, call.user_id, wire::text_of(item, key),
                                       protocol::json::canonical::serialize(item), services.clock());
      if (!kept) return std::unexpected(kept.error());
      outcomes.push_back(JsonValue::string(*kept ? "accepted" : "duplicate"));
    }
    return {};
  });
  if (!done) return store_failed(services, done.error());
  return wire::answer_as<Response>(200, JsonValue::ordered({{"outcomes", JsonValue::array(std::move(outcomes))}}));
}

JsonValue versions(std::int64_t highest) {
  protocol::json::JsonArray out;
  for (std::int64_t version = 1; version <= highest; ++version) out.push_back(JsonValue::integer(version));
  return JsonValue::ordered({{"diagnosticVersions", JsonValue::array(std::move(out))}});
}

}  // namespace

http::HttpAnswer submit_problem_report(Services& services, Call& call) {
  if (auto refused = refused_query(call)) return *refused;
  auto request = wire::decode_request<generated::SubmitProblemReportRequest>(call.request.body);
  if (!request) return request.error();
  const std::string id = identity::random::uuid();
  const std::int64_t now = services.clock();
  auto kept = services.db.transaction<bool>([&] {
    return store::uploads::keep(services.db, UploadKind::problemReport, call.user_id, id,
                                protocol::runtime::schema::canonical_bytes(*request), now);
  });
  if (!kept) return store_failed(services, kept.error());
  return wire::answer_as<generated::ProblemReportReceipt>(
      201, JsonValue::ordered({{"reportId", JsonValue::string(id)},
                               {"status", JsonValue::string("received")},
                               {"createdAt", JsonValue::string(wire::timestamp(now))}}));
}

http::HttpAnswer submit_reliability_events(Services& services, Call& call) {
  return keep_each<generated::SubmitReliabilityEventsRequest, generated::SubmitReliabilityEventsResponse>(
      services, call, UploadKind::reliabilityEvent, "events", "eventId");
}

http::HttpAnswer submit_dictation_traces(Services& services, Call& call) {
  return keep_each<generated::SubmitDictationTracesRequest, generated::SubmitDictationTracesResponse>(
      services, call, UploadKind::dictationTrace, "traces", "attemptId");
}

http::HttpAnswer get_reliability_capabilities(Services&, Call& call) {
  if (auto refused = refused_query(call)) return *refused;
  return wire::answer_as<generated::ReliabilityDiagnosticCapabilities>(200, versions(1));
}

http::HttpAnswer get_reliability_capabilities_v2(Services&, Call& call) {
  if (auto refused = refused_query(call)) return *refused;
  return wire::answer_as<generated::ReliabilityDiagnosticCapabilitiesV2>(200, versions(2));
}

http::HttpAnswer get_reliability_capabilities_v3(Services&, Call& call) {
  if (auto refused = refused_query(call)) return *refused;
  return wire::answer_as<generated::ReliabilityDiagnosticCapabilitiesV3>(200, versions(3));
}

}  // namespace velunor::service::api::handlers

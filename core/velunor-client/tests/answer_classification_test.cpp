#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client_test_support.hpp"
#include "velunor/client/control/answer_classification.hpp"
#include "support/client_error_samples.hpp"

namespace velunor::client::control {
using operations::ControlOperation;

namespace {

using error::ClientError;
using error::LocalFailure;
using Op = ControlOperation;

using testing::client_errors::kViolation;

AcceptedBody body(std::string text) { return text; }
AcceptedBody failure(ClientError error) { return std::unexpected(std::move(error)); }
AcceptedBody api(std::string_view json) { return failure(testing::api_error(json)); }
AcceptedBody indeterminate(Op operation) { return failure(ClientError::indeterminate(operation)); }

constexpr std::string_view kProofRejected = R"({"_tag":"DeviceProofRejected","reason":"unknownDevice"})";
constexpr std::string_view kInternal = R"({"_tag":"InternalError","traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})";
constexpr std::string_view kHtml = "<html><body>Bad gateway</body></html>";

http::HttpResponse answer(std::uint16_t status, std::string text) {
  return http::HttpResponse{status, std::move(text), {}};
}

std::string bytes(std::size_t size) { return std::string(size, 'x'); }

TEST(AnswerClassification, AnswersByOperationStatusAndBody) {
  struct Case {
    const char* name;
    Op operation;
    std::uint16_t status;
    std::string body;
    AcceptedBody expected;
  };
  const std::size_t limit = http::kBodyLimit;
  const std::vector<Case> cases = {
      {"a body of exactly the limit", Op::getPreferences, 200, bytes(limit), body(bytes(limit))},
      {"one byte over the limit", Op::getPreferences, 200, bytes(limit + 1), failure(kViolation)},
      {"an intent one byte over the limit", Op::applyPreferenceIntent, 200, bytes(limit + 1),
       indeterminate(Op::applyPreferenceIntent)},
      {"an intent at the limit", Op::applyPreferenceIntent, 200, bytes(limit), body(bytes(limit))},
      {"204 without a body", Op::revokeDevice, 204, "", body("")},
      {"204 with one byte", Op::revokeDevice, 204, "x", failure(kViolation)},
      {"200 for a 204 operation", Op::revokeDevice, 200, "", failure(kViolation)},
      {"201 for a 200 operation", Op::getBootstrap, 201, "{}", failure(kViolation)},
      {"an empty 200 body is the typed call's to refuse", Op::getBootstrap, 200, "", body("")},
      {"device proof refused under 401", Op::listDevices, 401, std::string(kProofRejected), api(kProofRejected)},
      {"device proof refused under 403", Op::listDevices, 403, std::string(kProofRejected), failure(kViolation)},
      {"a 401 that is not JSON", Op::listDevices, 401, "Unauthorized", failure(kViolation)},
      {"missing capabilities", Op::getReliabilityDiagnosticCapabilities, 404, std::string(kHtml),
       body(std::string(kNoDiagnosticVersions))},
      {"missing capabilities v2", Op::getReliabilityDiagnosticCapabilitiesV2, 404, "",
       failure(ClientError::local(LocalFailure::endpointUnavailable))},
      {"missing capabilities v3", Op::getReliabilityDiagnosticCapabilitiesV3, 404,
       R"({"_tag":"NotFound","resource":"snippet"})", failure(ClientError::local(LocalFailure::endpointUnavailable))},
      {"templates not found", Op::getTemplates, 404, R"({"_tag":"NotFound","resource":"snippet"})",
       api(R"({"_tag":"NotFound","resource":"snippet"})")},
      {"a redirect", Op::getBootstrap, 302, "", failure(kViolation)},
      {"a redirect of a write", Op::createSnippet, 302, "", failure(kViolation)},
      {"an informational status", Op::getPreferences, 100, "", failure(kViolation)},
      {"an internal error of an intent", Op::applyPreferenceIntent, 500, std::string(kInternal),
       indeterminate(Op::applyPreferenceIntent)},
      {"an internal error of an update", Op::updatePreferences, 500, std::string(kInternal), api(kInternal)},
      // An answer lost after the server may have done the work.
      {"a gateway page for a write", Op::createSnippet, 502, std::string(kHtml), indeterminate(Op::createSnippet)},
      {"a gateway page for a read", Op::listSnippets, 502, std::string(kHtml), failure(kViolation)},
      {"a gateway page for an intent", Op::applyPreferenceIntent, 502, std::string(kHtml), failure(kViolation)},
      {"an oversized success of a write", Op::saveTemplates, 200, bytes(limit + 1), indeterminate(Op::saveTemplates)},
      {"an error body with another status", Op::createSnippet, 503, std::string(kInternal),
       indeterminate(Op::createSnippet)},
      {"an undecodable refusal of a write", Op::createSnippet, 400, std::string(kHtml), failure(kViolation)},
      {"a typed refusal of a write", Op::submitProblemReport, 500, std::string(kInternal), api(kInternal)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classified(c.operation, answer(c.status, c.body), nullptr, nullptr), c.expected) << c.name;
  }
}

TEST(AnswerClassification, AcceptAloneKnowsNoOperationRules) {
  // The operation rules belong to the whole classification; accept judges
  // size, status and body only.
  EXPECT_EQ(accept(answer(404, ""), Op::getReliabilityDiagnosticCapabilities), failure(kViolation));
  EXPECT_EQ(accept(answer(200, bytes(http::kBodyLimit + 1)), Op::applyPreferenceIntent), failure(kViolation));
  EXPECT_EQ(accept(answer(500, std::string(kInternal)), Op::applyPreferenceIntent), api(kInternal));
  EXPECT_EQ(accept(answer(201, "{}"), Op::createSnippet), body("{}"));
}

TEST(AnswerClassification, TransportFailures) {
  struct Case {
    Op operation;
    ClientError failure;
    ClientError expected;
  };
  const ClientError unavailable = ClientError::transport(error::TransportFailure::unavailable);
  const std::vector<Case> cases = {
      {Op::applyPreferenceIntent, ClientError::cancelled(), ClientError::indeterminate(Op::applyPreferenceIntent)},
      {Op::applyPreferenceIntent, kViolation, ClientError::indeterminate(Op::applyPreferenceIntent)},
      {Op::applyPreferenceIntent, unavailable, unavailable},  // the retry policy judges it
      {Op::createSnippet, kViolation, ClientError::indeterminate(Op::createSnippet)},
      {Op::createSnippet, ClientError::cancelled(), ClientError::cancelled()},
      {Op::createSnippet, unavailable, unavailable},
      {Op::getPreferences, kViolation, kViolation},
      {Op::getPreferences, ClientError::local(LocalFailure::configuration),
       ClientError::local(LocalFailure::configuration)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classified(c.operation, std::unexpected(c.failure), nullptr, nullptr), failure(c.expected))
        << c.operation << " " << c.failure;
  }
}

TEST(AnswerClassification, TraceOfEveryErrorBodyThatHasOne) {
  EXPECT_EQ(trace_of(testing::decoded<protocol::generated::ApiError>(kInternal))->text(),
            "4bf92f3577b34da6a3ce929d0e0e4736");
  EXPECT_FALSE(trace_of(testing::decoded<protocol::generated::ApiError>(kProofRejected)));
}

// The recent-diagnostics side of the classification.
class ClassificationSink : public ::testing::Test {
 protected:
  static constexpr std::string_view kHeaderTrace = "0af7651916cd43dd8448eb211c80319c";
  static constexpr std::string_view kBodyTrace = "4bf92f3577b34da6a3ce929d0e0e4736";

  static http::ResponseCorrelation correlation(bool with_trace) {
    const std::string traceresponse = "00-" + std::string(kHeaderTrace) + "-00f067aa0ba902b7-01";
    return http::ResponseCorrelation::from_headers(
        with_trace ? std::optional<std::string_view>(traceresponse) : std::nullopt, "edge-7");
  }

  AcceptedBody classify(Op operation, std::uint16_t status, std::string_view text, bool header_trace) {
    http::HttpResponse response{status, std::string(text), correlation(header_trace)};
    return classified(operation, std::move(response), cell_.get(), &sink_);
  }

  std::vector<std::pair<std::string, bool>> traces() {
    std::vector<std::pair<std::string, bool>> seen;
    for (const auto& entry : sink_.state()->traces) seen.emplace_back(entry.id.text(), entry.failed);
    return seen;
  }
  std::vector<std::pair<std::string, bool>> edges() {
    std::vector<std::pair<std::string, bool>> seen;
    for (const auto& entry : sink_.state()->edge_request_ids) seen.emplace_back(entry.id.text(), entry.failed);
    return seen;
  }

  diagnostics::RecentDiagnostics sink_;
  std::shared_ptr<http::CorrelationCell> cell_ = std::make_shared<http::CorrelationCell>();
};

using Seen = std::vector<std::pair<std::string, bool>>;

TEST_F(ClassificationSink, BodyTraceIsRecordedOnlyWhenTheHeadersCarryNone) {
  EXPECT_EQ(classify(Op::updatePreferences, 500, kInternal, false), api(kInternal));
  EXPECT_EQ(traces(), (Seen{{std::string(kBodyTrace), true}}));
  EXPECT_EQ(edges(), (Seen{{"edge-7", true}}));

  sink_.clear();
  EXPECT_EQ(classify(Op::updatePreferences, 500, kInternal, true), api(kInternal));
  EXPECT_EQ(traces(), (Seen{{std::string(kHeaderTrace), true}}));
}

TEST_F(ClassificationSink, AnswersCountAsFailedOutsideTheSuccessRange) {
  EXPECT_EQ(classify(Op::getPreferences, 200, "{}", true), body("{}"));
  EXPECT_EQ(traces(), (Seen{{std::string(kHeaderTrace), false}}));
  sink_.clear();
  // Even an answer the classification turns into success counts as failed.
  EXPECT_EQ(classify(Op::getReliabilityDiagnosticCapabilities, 404, "", false),
            body(std::string(kNoDiagnosticVersions)));
  EXPECT_EQ(edges(), (Seen{{"edge-7", true}}));
}

TEST_F(ClassificationSink, TransportFailureRecordsWhatTheCellHolds) {
  ASSERT_TRUE(cell_->fill(correlation(true)));
  EXPECT_EQ(classified(Op::getPreferences, std::unexpected(kViolation), cell_.get(), &sink_), failure(kViolation));
  EXPECT_EQ(traces(), (Seen{{std::string(kHeaderTrace), true}}));

  sink_.clear();
  const auto empty = std::make_shared<http::CorrelationCell>();
  EXPECT_EQ(classified(Op::getPreferences, std::unexpected(kViolation), empty.get(), &sink_), failure(kViolation));
  EXPECT_TRUE(traces().empty());
  EXPECT_TRUE(edges().empty());
}

}  // namespace
}  // namespace velunor::client::control

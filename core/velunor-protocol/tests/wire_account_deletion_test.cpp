#include <gtest/gtest.h>

#include <string>

#include "account_test_support.hpp"
#include "velunor/protocol/generated/account_deletion.hpp"

namespace velunor::protocol::generated {
namespace {

using account_test::expect_explained;

constexpr std::string_view kDeletionId = "5f0c7a52-8d3e-4b1a-9c6d-2e7f8a9b0c1d";
const std::string kDeletionToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string stage_report(std::string_view name, std::string_view state) {
  return R"({"step":")" + std::string(name) + R"(","state":")" + std::string(state) + "\"}";
}

// The reports of the stages named, as "stage/state" texts.
std::string stages(std::initializer_list<std::string_view> reports) {
  std::string out = "[";
  for (const auto report : reports) {
    const auto slash = report.find('/');
    out += (out.size() > 1 ? "," : "") + stage_report(report.substr(0, slash), report.substr(slash + 1));
  }
  return out + "]";
}

std::string every_stage(std::string_view state) {
  const std::string s(state);
  return stages({"devicesRevoked/" + s, "userDataRemoved/" + s, "accountRemoved/" + s});
}

std::string deletion_status(std::string_view value, const std::string& listed, std::string_view completed = {}) {
  std::string out = R"({"deletionId":")" + std::string(kDeletionId) + R"(","status":")" + std::string(value) +
                    R"(","requestedAt":"2024-05-01T09:30:00.000Z","steps":)" + listed;
  if (!completed.empty()) out += R"(,"completedAt":")" + std::string(completed) + "\"";
  return out + "}";
}

constexpr std::string_view kStagesOutOfOrder =
    "Filter at (root) on steps: steps must list every stage exactly once, in order";
constexpr std::string_view kCompletedAtMismatch =
    "Filter at (root) on completedAt: completedAt must be present exactly when the status is completed";

TEST(AccountDeletionStatusResponse, StagesStandInTheirFixedOrderOnce) {
  expect_explained<AccountDeletionStatusResponse>({
      {deletion_status("pending", every_stage("pending")), "ok"},
      {deletion_status("running", stages({"devicesRevoked/done", "userDataRemoved/active", "accountRemoved/pending"})),
       "ok"},
      {deletion_status("pending", "[]"), kStagesOutOfOrder},
      {deletion_status("pending", stages({"devicesRevoked/pending", "userDataRemoved/pending"})), kStagesOutOfOrder},
      {deletion_status("pending",
                       stages({"userDataRemoved/pending", "devicesRevoked/pending", "accountRemoved/pending"})),
       kStagesOutOfOrder},
      {deletion_status("pending", stages({"devicesRevoked/pending", "devicesRevoked/pending", "userDataRemoved/pending",
                                          "accountRemoved/pending"})),
       kStagesOutOfOrder},
      {deletion_status("pending", stages({"devicesRevoked/waiting"})), "AnyOf at steps/0/state"},
      {deletion_status("deleted", every_stage("pending")), "AnyOf at status"},
  });
}

TEST(AccountDeletionStatusResponse, CompletedAtGoesWithTheCompletedStatusAlone) {
  expect_explained<AccountDeletionStatusResponse>({
      {deletion_status("completed", every_stage("done"), "2024-05-02T00:00:00.000Z"), "ok"},
      {deletion_status("completed", every_stage("done")), kCompletedAtMismatch},
      {deletion_status("pending", every_stage("pending"), "2024-05-02T00:00:00.000Z"), kCompletedAtMismatch},
      {deletion_status("failed", every_stage("failed"), "2024-05-02T00:00:00.000Z"), kCompletedAtMismatch},
  });
}

TEST(AccountDeletionRequests, OnlyThePolicyFormRequiresTheTokenAndBothHideIt) {
  expect_explained<RequestAccountDeletionRequest>({
      {"{}", "ok"},
      {R"({"previewToken":")" + kDeletionToken + "\"}", "ok"},
      {R"({"previewToken":")" + kDeletionToken.substr(1) + "\"}",
       "Filter at previewToken: expected a string matching the RegExp ^[a-f0-9]{64}$"},
  });
  expect_explained<RequestPolicyAccountDeletionRequest>({
      {R"({"previewToken":")" + kDeletionToken + "\"}", "ok"},
      {"{}", "MissingKey at previewToken"},
      {R"({"previewToken":7})", "InvalidType at previewToken"},
  });
  auto made = RequestPolicyAccountDeletionRequest::make(runtime::NativeText::from_text(kDeletionToken));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->debug(), "RequestPolicyAccountDeletionRequest { preview_token: [REDACTED] }");
}

TEST(AccountDeletionFamily, EveryTypeRoundTrips) {
  account_test::expect_round_trips({
      account_test::round_trip<AccountDeletionId>("\"" + std::string(kDeletionId) + "\""),
      account_test::round_trip<AccountDeletionStepReport>(stage_report("accountRemoved", "failed")),
      account_test::round_trip<AccountDeletionStatusResponse>(deletion_status("pending", every_stage("pending"))),
      account_test::round_trip<AccountDeletionStatusResponse>(
          deletion_status("completed", every_stage("done"), "2024-05-02T00:00:00.000Z")),
      account_test::round_trip<RequestAccountDeletionRequest>("{}"),
      account_test::round_trip<RequestPolicyAccountDeletionRequest>(R"({"previewToken":")" + kDeletionToken + "\"}"),
  });
}

}  // namespace
}  // namespace velunor::protocol::generated

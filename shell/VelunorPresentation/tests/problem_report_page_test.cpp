#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorPresentation/problem_report_views.hpp"
#include "content_panes.hpp"
#include "page_fixture.hpp"
#include "problem_report_states.hpp"

namespace VelunorPresentation::problem_report_page_test {
namespace {

namespace Report = Testing::ProblemReport;
using VelunorCore::ProblemReportIntent;
using VelunorCore::ProblemReportState;

// The problem report window's pages at the window's own size, each over a
// store of a screen the test holds.
class PageProblemReport : public ::testing::Test, protected Testing::PageFixture {
 protected:
  void window(const std::string& state, ProblemReportState shown, const std::vector<std::string>& texts) {
    held_ = std::make_unique<Testing::HeldStore<ProblemReportState, ProblemReportIntent>>(queue_, std::move(shown));
    writeChecked(
        "problem-report", state,
        [this] {
          return ProblemReportView{held_->store, nullptr}.body();
        },
        {560, 640}, texts);
  }

  std::unique_ptr<Testing::HeldStore<ProblemReportState, ProblemReportIntent>> held_;
};

TEST_F(PageProblemReport, ComposeWithARefusal) {
  window("compose-refused",
         Report::compose("It stopped in the middle of a sentence and typed nothing after.",
                         "That text can't be sent. Change it, then preview again."),
         {"What happened?", "That text can't be sent. Change it, then preview again.", "Include a diagnostic report",
          "Version numbers are always included.", Report::footnote(), "Cancel", "Preview report"});
}

TEST_F(PageProblemReport, ReviewWithConsent) {
  window("review-consent", Report::review("It stopped in the middle of a sentence and typed nothing after.", true),
         {"What will be sent", "It stopped in the middle of a sentence and typed nothing after.",
          "Include what I wrote", "App version", "1.4.0", "Not included", "Show exact data", "Back", "Send report"});
}

TEST_F(PageProblemReport, RowsAndExactDataShown) {
  const std::string data =
      "{\n  \"appVersion\": \"1.4.0\",\n  \"buildNumber\": 812,\n  \"osVersion\": \"14.5\",\n"
      "  \"lastErrorCodes\": [\"ProviderFailed\", \"ServerOverloaded\"],\n"
      "  \"timings\": {\"hotkeyToFirstAudioMs\": 84, \"firstAudioToPartialMs\": 412}\n}";
  window("exact-data", Report::review(std::nullopt, false, data),
         {"What will be sent", "Build number", "812", "OS version", "Hide exact data", data});
}

TEST_F(PageProblemReport, Sending) {
  window("sending", Report::review("It stopped.", true, std::nullopt, true),
         {"What will be sent", "Back", "Send report"});
}

TEST_F(PageProblemReport, Sent) { window("sent", Report::sent(), {"Report sent", "Reference 7d444840", "Done"}); }

TEST_F(PageProblemReport, FailedWithARetry) {
  window("failed", Report::failed(),
         {"The report wasn't sent", "Your report may not have arrived.", "If it did, support gets it twice.", "Cancel",
          "Send again"});
}

TEST_F(PageProblemReport, UnavailableWithSignIn) {
  window("unavailable", Report::unavailable(true),
         {"Reporting isn't available", "Sign in again to keep dictating", "Sign in"});
}

}  // namespace
}  // namespace VelunorPresentation::problem_report_page_test

// The problem report window over the screen of a test core whose every
// request goes to the harness's hook: a report composed in the editor,
// previewed with what will be sent, sent and seen sent; and one whose
// submission fails, shown with the core's retry.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorCore/generated/client_handles_objects.hpp"
#include "VelunorCore/generated/http_hook_objects.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPresentation/problem_report_views.hpp"
#include "core_road.hpp"
#include "support/bootstrap_samples.hpp"

namespace VelunorPresentation::problem_report_road_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace samples = ::velunor::client::testing::bootstrap_samples;
using VelunorCore::ProblemReportBody;
using VelunorCore::ProblemReportIntent;

constexpr const char* kReports = "/v1/problem-reports";
constexpr const char* kReceipt =
    R"({"reportId":"7d444840-9dc0-41d7-b2f1-8b4b2c6e7f10","status":"received","createdAt":"2026-01-02T03:04:05Z"})";
constexpr const char* kDescription = "It stopped in the middle of a sentence.";

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The harness's hook: it enrolls the device and answers the bootstrap, and
// takes a report with its receipt, or fails it as an unreachable server
// while `reportsDown` is set. It keeps the reports' bodies.
class ReportHook final : public VelunorCore::HttpTransportHook {
 public:
  std::expected<void, VelunorCore::BoundaryError<VelunorCore::PortFailure>> send(
      const std::shared_ptr<VelunorCore::HttpRequest>& request,
      const std::shared_ptr<VelunorCore::HttpReply>& reply) override {
    const auto target = request->target();
    if (request->method() == "POST" && target.starts_with("/v1/devices")) {
      reply->finish(VelunorCore::HttpAnswer{201, bytesOf(samples::device(samples::kFirstDevice))});
    } else if (request->method() == "POST" && target == kReports) {
      std::function<void()> told;
      {
        const std::lock_guard lock(mutex_);
        const auto body = request->body();
        reports_.emplace_back(body.begin(), body.end());
        told = reported_;
      }
      if (told) told();
      if (reportsDown) {
        reply->fail(VelunorShellSupport::TransportFailure::unavailable);
      } else {
        reply->finish(VelunorCore::HttpAnswer{201, bytesOf(kReceipt)});
      }
    } else if (target.starts_with("/v1/bootstrap")) {
      reply->finish(
          VelunorCore::HttpAnswer{200, bytesOf(samples::body("[" + samples::device(samples::kFirstDevice) + "]"))});
    } else {
      reply->finish(VelunorCore::HttpAnswer{404, bytesOf(R"({"_tag":"NotFound"})")});
    }
    return {};
  }

  std::vector<std::string> reports() const {
    const std::lock_guard lock(mutex_);
    return reports_;
  }

  std::atomic<bool> reportsDown{false};

  // Told after each report is taken, on the transport's thread: a wait on
  // the reports wakes on it, as it wakes on the screen's changes (a retry
  // that fails as the first did may leave the screen as it was).
  void whenReported(std::function<void()> told) {
    const std::lock_guard lock(mutex_);
    reported_ = std::move(told);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> reports_;
  std::function<void()> reported_;
};

// The window's content on the shell's main thread over the core's screen.
// The test plays the window owner's part: it says the window opened.
struct ProblemReportRoad : Testing::CoreRoad<ReportHook> {
  ProblemReportRoad() {
    build = VelunorCore::BuildFacts{"1.2.3", "42", "14.5"};
    hook->whenReported([this] { mainChanges.told(); });
  }
  ~ProblemReportRoad() override { hook->whenReported({}); }
  void dropStores() override { store.reset(); }

  void openWindow() {
    main.run([&] {
      store = problemReportStore(main.queue, *core->problemReportScreen());
      heard(store);
      window = std::make_unique<Views::ViewWindow>(main.queue, clock, "problem-report", [this] {
        return ProblemReportView{store, &announcer}.body();
      });
      store->send({ProblemReportIntent::opened{}});
    });
  }
  template <typename Body>
  bool showsBody() {
    return waitUntil([&] { return std::holds_alternative<Body>(store->state().body.value); });
  }
  bool shows(const std::string& identifier) {
    return main.run([&] { return Views::Probe(main.queue, *window).exists(identifier); });
  }
  bool press(const std::string& identifier) {
    return main.run([&] { return Views::Probe(main.queue, *window).press(identifier); });
  }
  bool type(const std::string& identifier, const std::string& text) {
    return main.run([&] { return Views::Probe(main.queue, *window).type(identifier, text); });
  }
  std::string text(const std::string& identifier) {
    return main.run([&] { return Views::Probe(main.queue, *window).text(identifier); });
  }

  // Composed in the editor and previewed: the review of what will be sent.
  void composeAndPreview() {
    openWindow();
    ASSERT_TRUE(showsBody<ProblemReportBody::compose>());
    ASSERT_TRUE(waitUntil([&] { return Views::Probe(main.queue, *window).exists("report.description"); }));
    ASSERT_TRUE(type("report.description", kDescription));
    ASSERT_TRUE(waitUntil([&] {
      const auto* compose = std::get_if<ProblemReportBody::compose>(&store->state().body.value);
      return compose && compose->text == kDescription;
    }));
    ASSERT_TRUE(press("report.preview"));
    ASSERT_TRUE(showsBody<ProblemReportBody::review>());
    ASSERT_TRUE(waitUntil([&] { return Views::Probe(main.queue, *window).exists("report.send"); }));
  }

  std::shared_ptr<ProblemReportStore> store;
};

TEST_F(ProblemReportRoad, AReportComposedAndPreviewedIsSentAndSeenSent) {
  composeAndPreview();
  ASSERT_FALSE(HasFatalFailure());
  // What was typed is offered for inclusion, unticked: until the user ticks
  // it, the review shows no description box, only the rows of the rest.
  EXPECT_TRUE(shows("report.includeDescription"));
  EXPECT_FALSE(shows("report.row.description"));
  const auto rows = main.run([&] { return std::get<ProblemReportBody::review>(store->state().body.value).rows; });
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) EXPECT_TRUE(shows(row.id)) << row.id;

  ASSERT_TRUE(main.run([&] { return Views::Probe(main.queue, *window).toggle("report.includeDescription"); }));
  ASSERT_TRUE(waitUntil([&] {
    const auto& consent = store->state().consent;
    return consent && consent->on;
  }));
  ASSERT_TRUE(waitUntil([&] { return Views::Probe(main.queue, *window).exists("report.row.description"); }));

  // The exact data, asked for by its button, is what the core will send.
  EXPECT_FALSE(shows("report.exactData.text"));
  ASSERT_TRUE(press("report.exactData"));
  ASSERT_TRUE(waitUntil([&] { return Views::Probe(main.queue, *window).exists("report.exactData.text"); }));
  const auto exact = main.run([&] { return std::get<ProblemReportBody::review>(store->state().body.value).exactData; });
  ASSERT_TRUE(exact);
  EXPECT_EQ(text("report.exactData.text"), *exact);
  EXPECT_NE(exact->find(kDescription), std::string::npos) << *exact;

  ASSERT_TRUE(press("report.send"));
  ASSERT_TRUE(showsBody<ProblemReportBody::sent>());
  ASSERT_TRUE(waitUntil([&] { return Views::Probe(main.queue, *window).exists("report.sent"); }));
  EXPECT_TRUE(shows("report.done"));
  const auto reports = hook->reports();
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_NE(reports[0].find(kDescription), std::string::npos) << "the consent stood ticked";
  const auto said = main.run([&] { return announcer.announcements(); });
  const auto announced = main.run([&] { return store->state().announcement; });
  ASSERT_TRUE(announced);
  EXPECT_FALSE(said.empty());
  EXPECT_EQ(said.back(), *announced);
}

TEST_F(ProblemReportRoad, AReportWhoseSubmissionFailsShowsTheFailureWithTheCoresRetry) {
  hook->reportsDown = true;
  composeAndPreview();
  ASSERT_FALSE(HasFatalFailure());
  // Left unticked, the description stays on this computer.
  const auto consent = main.run([&] { return store->state().consent; });
  ASSERT_TRUE(consent);
  EXPECT_FALSE(consent->on);

  ASSERT_TRUE(press("report.send"));
  ASSERT_TRUE(showsBody<ProblemReportBody::failed>());
  ASSERT_TRUE(waitUntil([&] { return Views::Probe(main.queue, *window).exists("report.failure"); }));
  EXPECT_TRUE(shows("report.retry"));
  EXPECT_TRUE(shows("report.cancel"));
  EXPECT_FALSE(shows("report.sent"));
  const auto reports = hook->reports();
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_EQ(reports[0].find(kDescription), std::string::npos) << reports[0];

  // A failed transport leaves open whether the report arrived: the retry
  // sends the very bytes the user reviewed again, and fails again.
  const auto retry = main.run([&] {
    std::optional<VelunorCore::ProblemReportControl> found;
    for (const auto& control : store->state().controls) {
      if (control.id == "report.retry") found = control;
    }
    return found;
  });
  ASSERT_TRUE(retry);
  EXPECT_TRUE(std::holds_alternative<ProblemReportIntent::sendAgain>(retry->intent.value));
  ASSERT_TRUE(press("report.retry"));
  ASSERT_TRUE(waitUntil([&] {
    return hook->reports().size() == 2 && std::holds_alternative<ProblemReportBody::failed>(store->state().body.value);
  })) << hook->reports().size()
      << " reports, the body's case " << main.run([&] {
           std::string said = std::to_string(store->state().body.value.index()) + ", its controls:";
           for (const auto& control : store->state().controls)
             said += " " + control.id + (control.enabled ? "" : " (off)") + (control.busy ? " (busy)" : "");
           return said;
         });
  const auto again = hook->reports();
  EXPECT_EQ(again[1], again[0]);
}

}  // namespace
}  // namespace VelunorPresentation::problem_report_road_test

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Admission/admission_run.hpp"
#include "VelunorAgent/Admission/secure_target_detection.hpp"
#include "target_desktop.hpp"

namespace VelunorAgent::target_admission_test {

using VelunorCore::ReliabilityAppClass;
using VelunorCore::ReliabilitySupportedApp;
using VelunorCore::ReliabilityTargetCodes;
using VelunorCore::ReliabilityTargetRole;
using VelunorCore::TargetRefusalCause;
using VelunorCore::UnknownSecureReason;
using Failure = TargetCaptureFailure;

// The capture, counting what the admission asked of it.
class CountingCapture final : public FocusedTargetCapture {
 public:
  explicit CountingCapture(std::shared_ptr<FocusedTargetCapture> inner) : inner_(std::move(inner)) {}
  std::vector<std::string> asked;

  TargetCaptureResult<PendingTarget> begin() override {
    asked.emplace_back("begin");
    return inner_->begin();
  }
  TargetCaptureResult<CapturedTarget> complete(const PendingTarget& pending) override {
    asked.emplace_back("complete");
    return inner_->complete(pending);
  }
  TargetComparison compare(const CapturedTarget& captured) override {
    asked.emplace_back("compare");
    return inner_->compare(captured);
  }
  TargetCaptureResult<TargetShape> recheckShape(const CapturedTarget& captured) override {
    asked.emplace_back("recheckShape");
    return inner_->recheckShape(captured);
  }
  std::optional<std::string> applicationName(const PendingTarget& pending) override {
    asked.emplace_back("applicationName");
    return inner_->applicationName(pending);
  }
  std::shared_ptr<FocusWatch> watch(const CapturedTarget& captured, FocusWatch::Handler handler) override {
    return inner_->watch(captured, std::move(handler));
  }

 private:
  std::shared_ptr<FocusedTargetCapture> inner_;
};

TargetRefusalCause unknown(UnknownSecureReason reason) { return {TargetRefusalCause::unknown{reason}}; }
TargetRefusalCause captureFailed(Failure failure) { return unknown({UnknownSecureReason::captureFailed{failure}}); }

class TargetAdmissionTest : public testing::TargetDesktop {
 protected:
  TargetAdmissionTest()
      : counting_(std::make_shared<CountingCapture>(makeCapture())),
        detection_(SystemSecureTargetDetection::make(counting_, queue_)) {}

  std::shared_ptr<CountingCapture> counting_;
  std::shared_ptr<SecureTargetDetection> detection_;
};

TEST_F(TargetAdmissionTest, AnAdmittedTargetIsTheCompletedCaptureUnderALatchOfItsOwn) {
  const auto admission = detection_->admit();
  const auto* cleared = std::get_if<TargetAdmission::cleared>(&admission.value);
  ASSERT_NE(cleared, nullptr);
  EXPECT_EQ(counting_->asked, (std::vector<std::string>{"begin", "complete"}));
  EXPECT_EQ(cleared->target.target.facts.bundleId, "com.example.editor");
  EXPECT_EQ(cleared->target.target.identity.pid, editor_.pid());
  EXPECT_NE(cleared->target.target.identity.targetHandles(), nullptr) << "the real element stays in the shell";
  EXPECT_FALSE(cleared->target.isPracticeField());

  // Copies share the latch; the next admission brings a new one.
  const ClearedTarget copy = cleared->target;
  EXPECT_FALSE(copy.contextLatch->claimed());
  cleared->target.contextLatch->claim();
  EXPECT_TRUE(copy.contextLatch->claimed());
  const auto next = detection_->admit();
  const auto* again = std::get_if<TargetAdmission::cleared>(&next.value);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->target.contextLatch->claimed());
  EXPECT_NE(again->target.target.id, copy.target.id);

  EXPECT_EQ(detection_->compareReadbackIdentity(copy), (TargetComparison{TargetComparison::same{}}));
}

TEST_F(TargetAdmissionTest, TheOwnPracticeFieldsAreAdmittedAsPracticeFields) {
  const struct {
    Simulated* field;
    bool practice;
    bool preview;
  } rows[] = {{&practice_, true, false}, {&preview_, true, true}};
  for (const auto& row : rows) {
    focusOn(*row.field);
    const auto admission = detection_->admit();
    const auto* cleared = std::get_if<TargetAdmission::cleared>(&admission.value);
    ASSERT_NE(cleared, nullptr) << row.field->identifierText();
    EXPECT_EQ(cleared->target.isPracticeField(), row.practice);
    EXPECT_EQ(cleared->target.isTemplatePreviewField(), row.preview);
  }
}

TEST_F(TargetAdmissionTest, TheCoresRefusalsCarryTheCaptureFailureAndOnlyThenTheApplicationName) {
  const struct {
    const char* what;
    Simulated* field;  // null: the editor without a focused element
    bool consent;
    TargetRefusalCause cause;
    std::optional<std::string> name;
    std::vector<std::string> asked;
  } rows[] = {
      // A failed begin asks nothing more of the capture.
      {"no focused element", nullptr, false, captureFailed(Failure::noFocusedElement), std::nullopt, {"begin"}},
      {"an unanswering application",
       &frozenField_,
       true,
       captureFailed(Failure::unresponsive),
       std::nullopt,
       {"begin"}},
      // The completed button is refused, and dropped; with consent it would
      // take text by paste.
      {"a button",
       &button_,
       false,
       unknown({UnknownSecureReason::unclassifiedRole{}}),
       "Editor",
       {"begin", "complete", "applicationName"}},
      {"a password field",
       &password_,
       true,
       TargetRefusalCause{TargetRefusalCause::secure{VelunorCore::SecureEvidence::secureSubrole}},
       "Login",
       {"begin", "complete", "applicationName"}},
  };
  for (const auto& row : rows) {
    if (row.field) {
      focusOn(*row.field);
    } else {
      world_.user().focus(zed_);
      queue_.poll();
    }
    preferences_->consent = row.consent;
    counting_->asked.clear();
    world_.forgetAsks();
    const auto admission = detection_->admit();
    const auto* refused = std::get_if<TargetAdmission::refused>(&admission.value);
    ASSERT_NE(refused, nullptr) << row.what;
    EXPECT_EQ(refused->refusal.cause, row.cause) << row.what;
    EXPECT_EQ(refused->refusal.applicationName, row.name) << row.what;
    EXPECT_EQ(counting_->asked, row.asked) << row.what;
    if (row.asked.size() == 1) {
      EXPECT_EQ(refused->refusal.reliabilityTarget,
                (ReliabilityTargetCodes{ReliabilitySupportedApp::other, ReliabilityAppClass::other,
                                        ReliabilityTargetRole::none}))
          << row.what;
    }
    // No value or text of the field was read on the way.
    EXPECT_EQ(world_.asked(VelunorPlatform::Simulated::Ask::text), 0u) << row.what;
  }
}

TEST_F(TargetAdmissionTest, ARunAfterAFailedBeginRepeatsTheFailureWithoutAskingTheCapture) {
  world_.user().focus(zed_);
  queue_.poll();
  preferences_->consent = false;
  const auto run = std::make_shared<AdmissionRun>(counting_, queue_);
  EXPECT_EQ(run->captured(), std::unexpected(Failure::unreadable)) << "before the core asked anything";
  const auto begun = run->begin();
  ASSERT_FALSE(begun);
  EXPECT_EQ(*begun.error().typed(), VelunorCore::TargetCaptureError::NoFocusedElement);
  const auto completed = run->complete();
  ASSERT_FALSE(completed);
  EXPECT_EQ(*completed.error().typed(), VelunorCore::TargetCaptureError::NoFocusedElement);
  EXPECT_EQ(run->captured(), std::unexpected(Failure::noFocusedElement));
  EXPECT_EQ(run->applicationName(), std::nullopt);
  EXPECT_EQ(counting_->asked, std::vector<std::string>{"begin"});

  // What an admission without a completed capture is refused with.
  EXPECT_EQ(unreadableTargetRefusal(),
            (TargetRefusal{captureFailed(Failure::unreadable), std::nullopt,
                           ReliabilityTargetCodes{ReliabilitySupportedApp::other, ReliabilityAppClass::other,
                                                  ReliabilityTargetRole::none},
                           std::nullopt}));
  EXPECT_EQ(&unreadableTargetRefusal(), &unreadableTargetRefusal());
}

TEST_F(TargetAdmissionTest, TheRecheckJudgesTheReReadShapeAgainstTheAdmittedOne) {
  using VelunorCore::SecureVerdict;
  const struct {
    const char* what;
    std::function<void(Simulated&)> change;
    SecureVerdict verdict;
  } rows[] = {
      {"unchanged", [](Simulated&) {}, {SecureVerdict::notSecure{}}},
      {"another subrole",
       [](Simulated& field) { field.subrole(VelunorPlatform::Simulated::Subrole::searchField); },
       {SecureVerdict::unknown{{UnknownSecureReason::shapeChanged{}}}}},
      {"destroyed",
       [this](Simulated& field) { world_.user().destroy(field); },
       {SecureVerdict::unknown{{UnknownSecureReason::captureFailed{Failure::elementGone}}}}},
  };
  for (const auto& row : rows) {
    auto& field = editorWindow_.addTextField(std::string("field ") + row.what, u"text");
    focusOn(field);
    const auto admission = detection_->admit();
    const auto* cleared = std::get_if<TargetAdmission::cleared>(&admission.value);
    ASSERT_NE(cleared, nullptr) << row.what;
    row.change(field);
    EXPECT_EQ(detection_->recheck(cleared->target), row.verdict) << row.what;
  }
}

}  // namespace VelunorAgent::target_admission_test

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "target_test_support.hpp"
#include "velunor/session/target/admission.hpp"

namespace velunor::session::testing {
namespace {

namespace generated = protocol::generated;
using target::InsertionRoute;
using target::SecureEvidence;
using target::SecureTargetDetection;
using target::TargetCaptureFailure;
using target::TargetRefusal;
using target::TargetRefusalCause;
using target::UnknownSecureReason;
using Operation = generated::ApplicationPolicyOperation;
using target::ReliabilityTargetCodes;
using Boundary = generated::ReliabilityTargetFailureBoundary;
using App = generated::ReliabilitySupportedApp;
using AppClass = generated::ReliabilityAppClass;
using Role = generated::ReliabilityTargetRole;

struct RefusalCase {
  std::string name;
  std::function<void(InMemoryField&)> script;
  TargetRefusal refusal;
  int complete_calls;
  int name_calls;
};

TEST(Admission, RefusesCaptureFailuresPasswordFieldsAndUnclassifiedRoles) {
  const auto failed = [](TargetCaptureFailure f) {
    return TargetRefusalCause::unknown(UnknownSecureReason::capture_failed(f));
  };
  const auto edit = [](std::function<void(target::CapturedTarget&)> change) {
    return [change](InMemoryField& field) {
      auto captured = field.captured();
      change(captured);
      field.set_target(captured);
    };
  };
  // The field belongs to a recognised application, so codes of other/other
  // show that a step did not classify it.
  const ReliabilityTargetCodes unclassified{App::other, AppClass::other, Role::none};
  const auto notes = [](Role role) { return ReliabilityTargetCodes{App::notes, AppClass::document, role}; };
  const std::vector<RefusalCase> cases = {
      {"begin unreadable",
       [](InMemoryField& f) { f.fail_begin(TargetCaptureFailure::unreadable); },
       {failed(TargetCaptureFailure::unreadable), std::nullopt, unclassified, Boundary::beginUnreadable},
       0,
       0},
      {"begin element gone",
       [](InMemoryField& f) { f.fail_begin(TargetCaptureFailure::elementGone); },
       {failed(TargetCaptureFailure::elementGone), std::nullopt, unclassified, std::nullopt},
       0,
       0},
      {"complete unreadable",
       [](InMemoryField& f) { f.fail_complete(TargetCaptureFailure::unreadable); },
       {failed(TargetCaptureFailure::unreadable), "Notes", notes(Role::none), Boundary::completeUnreadable},
       1,
       1},
      {"complete element gone",
       [](InMemoryField& f) { f.fail_complete(TargetCaptureFailure::elementGone); },
       {failed(TargetCaptureFailure::elementGone), "Notes", notes(Role::none), std::nullopt},
       1,
       1},
      {"complete fails for a keyboard field",
       [](InMemoryField& f) {
         // Its bundle id would classify; a keyboard field's must not count.
         auto keyboard = keyboard_target(generated::IosKeyboardType::url, generated::IosReturnKeyKind::go);
         keyboard.facts.bundle_id = "com.apple.mail";
         f.set_target(keyboard);
         f.fail_complete(TargetCaptureFailure::unresponsive);
       },
       {failed(TargetCaptureFailure::unresponsive), "Notes", unclassified, std::nullopt},
       1,
       1},
      {"role other on the direct route",
       edit([](target::CapturedTarget& t) { t.facts.role = generated::TargetRole::other; }),
       {TargetRefusalCause::unknown(UnknownSecureReason::unclassified_role()), "Notes", notes(Role::other),
        std::nullopt},
       1,
       1},
      {"a secure subrole",
       edit([](target::CapturedTarget& t) { t.identity.shape.subrole = target::ElementSubrole::secureTextField; }),
       {TargetRefusalCause::secure(SecureEvidence::secureSubrole), "Notes", notes(Role::textArea), std::nullopt},
       1,
       1},
      {"a secure hint, even of role other on a paste-only route",
       edit([](target::CapturedTarget& t) {
         t.facts.secure_hint = target::SecureHint::secureSubrole;
         t.facts.role = generated::TargetRole::other;
         t.facts.insertion = InsertionRoute::pasteOnly;
       }),
       {TargetRefusalCause::secure(SecureEvidence::secureSubrole), "Notes", notes(Role::other), std::nullopt},
       1,
       1},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto field = InMemoryField::make(desktop_target("com.apple.notes"), units("secret"), {0, 6});
    c.script(*field);
    const auto admitted = SecureTargetDetection(field).admit();
    ASSERT_FALSE(admitted.has_value());
    EXPECT_EQ(admitted.error(), c.refusal);
    EXPECT_EQ(admitted.error().application_name, c.refusal.application_name);
    EXPECT_EQ(admitted.error().reliability_target, c.refusal.reliability_target);
    EXPECT_EQ(admitted.error().boundary, c.refusal.boundary);
    const FieldCalls calls = field->calls();
    EXPECT_EQ(calls.begin, 1);
    EXPECT_EQ(calls.complete, c.complete_calls);
    EXPECT_EQ(calls.application_name, c.name_calls);
    // Admission never reads the field's text.
    EXPECT_EQ(calls.context_reads + calls.text, 0);
  }
}

TEST(Admission, AdmitsIntoNewLatches) {
  const auto field = InMemoryField::make(desktop_target(), units("x"), {0, 0});
  const auto first = SecureTargetDetection(field).admit();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->target(), field->captured());
  EXPECT_FALSE(first->context_latch_set());
  EXPECT_FALSE(first->replacement_latch_set());
  EXPECT_EQ(field->calls().application_name, 0);

  // An unclassified role is admitted on a paste-only route.
  auto captured = field->captured();
  captured.facts.role = generated::TargetRole::other;
  captured.facts.insertion = InsertionRoute::pasteOnly;
  field->set_target(captured);
  ASSERT_TRUE(first->claim_context());
  const auto second = SecureTargetDetection(field).admit();
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->context_latch_set());
  EXPECT_TRUE(first->context_latch_set());
}

// A password field never gets a cleared target, so neither context nor a
// write ever reaches it.
TEST(Admission, PasswordFieldIsRefusedWithoutBeingRead) {
  auto captured = desktop_target();
  captured.identity.shape.subrole = target::ElementSubrole::secureTextField;
  const auto field = InMemoryField::make(captured, units("hunter2"), {0, 7});
  const auto admitted = SecureTargetDetection(field).admit();
  ASSERT_FALSE(admitted.has_value());
  EXPECT_EQ(admitted.error().cause, TargetRefusalCause::secure(SecureEvidence::secureSubrole));
  EXPECT_EQ(field->calls().text, 0);
  EXPECT_EQ(field->calls().selected_range, 0);
}

TEST(Admission, RefusalsCompareByCauseAndNameAndPrintNoName) {
  const TargetRefusal named{
      TargetRefusalCause::unknown(UnknownSecureReason::capture_failed(TargetCaptureFailure::unreadable)), "Secret App",
      ReliabilityTargetCodes{App::notes, AppClass::document, Role::textArea}, Boundary::completeUnreadable};
  EXPECT_NE(named, (TargetRefusal{named.cause, std::nullopt, named.reliability_target, named.boundary}));
  EXPECT_NE(named, (TargetRefusal{TargetRefusalCause::secure(SecureEvidence::secureSubrole), "Secret App",
                                  named.reliability_target, named.boundary}));
  // Codes and boundary are diagnostics only: they never tell refusals apart.
  EXPECT_EQ(named, (TargetRefusal{named.cause, "Secret App", ReliabilityTargetCodes{}, std::nullopt}));
  EXPECT_EQ(named, (TargetRefusal{named.cause, "Secret App",
                                  ReliabilityTargetCodes{App::slack, AppClass::messaging, Role::other},
                                  Boundary::beginUnreadable}));
  std::ostringstream out;
  out << named;
  EXPECT_EQ(out.str(),
            "TargetRefusal { cause: unknown(captureFailed(unreadable)), named: true, reliability_target: "
            "ReliabilityTargetCodes { supported_app: Notes, app_class: Document, target_role: TextArea } }");
}

TEST(TargetFacts, PolicyRequirementsFollowTheRoute) {
  struct Case {
    InsertionRoute route;
    bool replace;
    std::vector<generated::ApplicationPolicyOperation> operations;
  };
  const std::vector<Case> cases = {
      {InsertionRoute::direct, false, {Operation::directInsert}},
      {InsertionRoute::direct, true, {Operation::replaceSelection}},
      {InsertionRoute::none, false, {Operation::directInsert}},
      {InsertionRoute::none, true, {Operation::replaceSelection}},
      {InsertionRoute::pasteOnly, false, {Operation::clipboardPaste}},
      {InsertionRoute::pasteOnly, true, {Operation::replaceSelection, Operation::clipboardPaste}},
      {InsertionRoute::clipboardEditor, false, {Operation::clipboardPaste}},
      {InsertionRoute::clipboardEditor, true, {Operation::replaceSelection, Operation::clipboardPaste}},
  };
  for (const Case& c : cases) {
    target::TargetFacts facts;
    facts.insertion = c.route;
    EXPECT_EQ(facts.policy_requirements(c.replace), c.operations) << c.route << " replace=" << c.replace;
  }
}

TEST(TargetFacts, PolicyKeyIsTheBundleIdOrTheKeyboardApplicationKey) {
  EXPECT_EQ(desktop_target("Com.Example.Mail").facts.policy_key(), "Com.Example.Mail");
  const auto keyboard = keyboard_target(generated::IosKeyboardType::emailAddress, generated::IosReturnKeyKind::send);
  EXPECT_EQ(keyboard.facts.policy_key(), R"(["ios","emailAddress","send"])");
}

TEST(TargetIdentity, MintsFreshLowercaseIds) {
  const auto first = target::TargetIdentity::mint_id();
  const auto second = target::TargetIdentity::mint_id();
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->text()[14], '4');
}

}  // namespace
}  // namespace velunor::session::testing

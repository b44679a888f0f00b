// The core's own control client against the service on loopback: each
// operation the service answers, accepted once and refused once, with the
// client's strict readers reading every answer.

#include <gtest/gtest.h>

#include <functional>

#include "support/deletion_fixture.hpp"
#include "support/dictation_trace_samples.hpp"
#include "support/reliability_samples.hpp"
#include "support/service_fixture.hpp"
#include "support/test_keyboard_key.hpp"
#include "velunor/client/templates/templates_client.hpp"
#include "velunor/protocol/generated/account_deletion.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::service::testing {
namespace {

using client::operations::ControlOperation;
using protocol::runtime::NativeText;

namespace generated = protocol::generated;

generated::CreateRawDictionaryEntryRequest phrase_request(std::string_view phrase) {
  return *generated::CreateRawDictionaryEntryRequest::make(
      *generated::RawDictionaryPhrase::make(NativeText::from_text(phrase)), std::nullopt);
}

generated::CreateRawSnippetRequest snippet_request(std::string_view trigger, std::string_view expansion) {
  return generated::CreateRawSnippetRequest(*generated::RawDictionaryPhrase::make(NativeText::from_text(trigger)),
                                            *generated::RawSnippetExpansion::make(NativeText::from_text(expansion)));
}

generated::DictionaryListQuery first_page() {
  return *generated::DictionaryListQuery::make(std::nullopt, std::nullopt, std::nullopt);
}
generated::SnippetListQuery first_snippets() {
  return *generated::SnippetListQuery::make(std::nullopt, std::nullopt, std::nullopt);
}

class ControlApiTest : public DeletionFixture {
 protected:
  // A deletion asked for here stays before its first step: what is
  // refused meanwhile is what these tests read.
  ControlApiTest() { deletion_gate_.hold_before("devicesRevoked"); }
};

// A call's outcome as a test reads it: "accepted" or the refusal's body.
using Outcome = std::function<std::string(ServiceFixture&, Member& self, Member& other)>;

struct OperationCase {
  const char* operation;
  Outcome correct;
  Outcome refused;
  std::string refusal;
};

TEST_F(ControlApiTest, EachOperationAnswersAndRefusesAsTheProtocolSays) {
  Member self = enrolled("self@example.org");
  Member other = enrolled("other@example.org");
  ASSERT_FALSE(self.device_id.empty());
  ASSERT_NE(self.user_id, other.user_id);
  // What the other account keeps, which this one must never reach.
  auto others_entry = run(*runtime_, other.client->create_raw_dictionary_entry(phrase_request("Kubernetes")));
  ASSERT_TRUE(others_entry) << others_entry.error();
  auto others_snippet = run(*runtime_, other.client->create_raw_snippet(snippet_request("sig", "Kind regards")));
  ASSERT_TRUE(others_snippet) << others_snippet.error();
  auto own_entry = run(*runtime_, self.client->create_raw_dictionary_entry(phrase_request("  Velunor ")));
  ASSERT_TRUE(own_entry) << own_entry.error();
  EXPECT_EQ(own_entry->phrase().text(), "Velunor");
  auto own_snippet = run(*runtime_, self.client->create_raw_snippet(snippet_request("addr", "1 Main Street")));
  ASSERT_TRUE(own_snippet) << own_snippet.error();

  auto keyboard_key = std::make_shared<client::testing::TestKeyboardKey>();
  // The account whose deletion the table asks for: every other operation of
  // it is refused from then on.
  Member leaving = enrolled("leaving@example.org");
  const std::string leaving_token = preview_token(leaving);
  const client::templates::TemplatesClient templates(*self.client);

  auto perform = [this](Member& member, ControlOperation operation,
                        std::vector<client::http::endpoint_target::PathParameter> parameters = {}) {
    auto target = client::control::ControlClient::target(
        operation, std::span<const protocol::proof::RequestTarget::QueryPair>(), parameters);
    EXPECT_TRUE(target);
    return run(*runtime_, member.client->perform(operation, *target, {}));
  };

  // A body the typed calls build elsewhere (queues, composers), sent as is.
  auto send_body = [this](Member& member, ControlOperation operation, std::string body,
                          std::vector<std::pair<std::string_view, std::string_view>> query = {}) {
    auto target = client::control::ControlClient::target(operation, query);
    EXPECT_TRUE(target);
    return refusal_of(run(*runtime_, member.client->perform(operation, *target, body)));
  };

  const std::vector<OperationCase> cases = {
      {"enrollDevice",
       [&](ServiceFixture&, Member&, Member&) {
         // The same key again, by its own account: the same device.
         return refusal_of(run(*runtime_, self.client->enroll_device(NativeText::from_text("Desk"), std::nullopt)));
       },
       [&](ServiceFixture&, Member&, Member&) {
         // Another account's token with this device's key.
         Member thief = sign_in("thief@example.org");
         auto client = client_with(thief.access_token, self.keys, transport_);
         return refusal_of(run(*runtime_, client.enroll_device(NativeText::from_text("Desk"), std::nullopt)));
       },
       R"({"_tag":"Conflict","reason":"deviceAlreadyEnrolled"})"},
      {"getBootstrap",
       [&](ServiceFixture&, Member&, Member&) {
         auto snapshot = run(*runtime_, self.client->bootstrap());
         return refusal_of(snapshot);
       },
       [&](ServiceFixture&, Member&, Member&) {
         // Another account's token with this user's enrolled device.
         Member stranger = sign_in("stranger@example.org");
         auto client = client_with(stranger.access_token, self.keys, transport_);
         return refusal_of(run(*runtime_, client.bootstrap()));
       },
       R"({"_tag":"DeviceProofRejected","reason":"principalMismatch"})"},
      {"listDevices",
       [&](ServiceFixture&, Member&, Member&) { return refusal_of(perform(self, ControlOperation::listDevices)); },
       [&](ServiceFixture&, Member&, Member&) {
         // The last request sent again, proof and all.
         auto replayed = self.transport->last();
         EXPECT_TRUE(replayed);
         auto answer = run(*runtime_, transport_->send(*replayed));
         return answer ? answer->body : std::string("unsent");
       },
       R"({"_tag":"DeviceProofRejected","reason":"nonceReused"})"},
      {"revokeDevice",
       [&](ServiceFixture&, Member&, Member&) {
         Member second = enrolled("self@example.org");
         return refusal_of(run(*runtime_, self.client->revoke_device(*protocol::generated::DeviceId::make(
                                              NativeText::from_text(second.device_id)))));
       },
       [&](ServiceFixture&, Member&, Member&) {
         return refusal_of(run(*runtime_, self.client->revoke_device(*protocol::generated::DeviceId::make(
                                              NativeText::from_text(other.device_id)))));
       },
       R"({"_tag":"Forbidden","reason":"notPermitted"})"},
      {"getUsageSummary",
       [&](ServiceFixture&, Member&, Member&) {
         return refusal_of(run(*runtime_, self.client->policy_usage_summary()));
       },
       [&](ServiceFixture&, Member&, Member&) {
         return refusal_of(
             run(*runtime_, client_with(std::string(43, 'x'), self.keys, transport_).policy_usage_summary()));
       },
       R"({"_tag":"Unauthenticated","reason":"invalidCredentials"})"},
      {"getPreferences",
       [&](ServiceFixture&, Member&, Member&) {
         auto target = client::control::ControlClient::target(ControlOperation::getPreferences);
         return refusal_of(run(
             *runtime_, self.client->typed<generated::PreferencesResponse>(ControlOperation::getPreferences, *target)));
       },
       [&](ServiceFixture&, Member&, Member&) {
         const std::pair<std::string_view, std::string_view> query[] = {{"contract", "api-policy-9"}};
         auto target = client::control::ControlClient::target(ControlOperation::getPreferences, query);
         return refusal_of(run(*runtime_, self.client->perform(ControlOperation::getPreferences, *target, {})));
       },
       R"({"_tag":"ValidationFailed","field":"contract","rule":"enum"})"},
      {"listDictionary",
       [&](ServiceFixture&, Member&, Member&) {
         auto page = run(*runtime_, self.client->dictionary(first_page()));
         // This account's entry only.
         return page && page->total() == 1 ? "accepted" : refusal_of(page);
       },
       [&](ServiceFixture&, Member&, Member&) {
         const std::pair<std::string_view, std::string_view> query[] = {{"limit", "0"}};
         auto target = client::control::ControlClient::target(ControlOperation::listDictionary, query);
         return refusal_of(run(*runtime_, self.client->perform(ControlOperation::listDictionary, *target, {})));
       },
       R"({"_tag":"ValidationFailed","field":"limit","rule":"range"})"},
      {"createDictionaryEntry",
       [&](ServiceFixture&, Member&, Member&) {
         return refusal_of(run(*runtime_, self.client->create_raw_dictionary_entry(phrase_request("Kubernetes"))));
       },
       [&](ServiceFixture&, Member&, Member&) {
         // The same phrase in another spelling of its normal form.
         return refusal_of(run(*runtime_, self.client->create_raw_dictionary_entry(phrase_request("velunor"))));
       },
       R"({"_tag":"Conflict","reason":"duplicatePhrase"})"},
      {"updateDictionaryEntry",
       [&](ServiceFixture&, Member&, Member&) {
         auto changed = run(
             *runtime_, self.client->update_raw_dictionary_entry(
                            own_entry->entry_id(), *generated::UpdateRawDictionaryEntryRequest::make(std::nullopt, 7)));
         return changed && changed->weight().value() == 7 ? "accepted" : refusal_of(changed);
       },
       [&](ServiceFixture&, Member&, Member&) {
         return refusal_of(run(*runtime_, self.client->update_raw_dictionary_entry(
                                              others_entry->entry_id(),
                                              *generated::UpdateRawDictionaryEntryRequest::make(std::nullopt, 2))));
       },
       R"({"_tag":"NotFound","resource":"dictionaryEntry"})"},
      {"deleteDictionaryEntry",
       [&](ServiceFixture&, Member&, Member&) {
         return refusal_of(run(*runtime_, self.client->delete_dictionary_entry(own_entry->entry_id())));
       },
       [&](ServiceFixture&, Member&, Member&) {
         // Another account's entry: nothing is deleted, and nothing is told.
         auto deleted = run(*runtime_, self.client->delete_dictionary_entry(others_entry->entry_id()));
         auto still = run(*runtime_, other.client->dictionary(first_page()));
         return deleted && still && still->total() == 1 ? "kept" : refusal_of(still);
       },
       "kept"},
      {"listSnippets",
       [&](ServiceFixture&, Member&, Member&) {
         auto page = run(*runtime_, self.client->snippets(first_snippets()));
         return page && page->total() == 1 ? "accepted" : refusal_of(page);
       },
       [&](ServiceFixture&, Member&, Member&) {
         const std::pair<std::string_view, std::string_view> query[] = {{"cursor", "not-ours"}};
         auto target = client::control::ControlClient::target(ControlOperation::listSnippets, query);
         return refusal_of(run(*runtime_, self.client->perform(ControlOperation::listSnippets, *target, {})));
       },
       R"({"_tag":"ValidationFailed","field":"cursor","rule":"format"})"},
      {"createSnippet",
       [&](ServiceFixture&, Member&, Member&) {
         return refusal_of(run(*runtime_, self.client->create_raw_snippet(snippet_request("sig", "Best"))));
       },
       [&](ServiceFixture&, Member&, Member&) {
         // A trigger that is a phrase of the dictionary.
         auto entry = run(*runtime_, self.client->create_raw_dictionary_entry(phrase_request("Velunor")));
         return refusal_of(run(*runtime_, self.client->create_raw_snippet(snippet_request("VELUNOR", "x"))));
       },
       R"({"_tag":"Conflict","reason":"triggerInDictionary"})"},
      {"updateSnippet",
       [&](ServiceFixture&, Member&, Member&) {
         auto changed =
             run(*runtime_, self.client->update_raw_snippet(own_snippet->snippet_id(),
                                                            *generated::UpdateRawSnippetRequest::make(
                                                                std::nullopt, NativeText::from_text("2 Main Street"))));
         return changed && changed->expansion().text() == "2 Main Street" ? "accepted" : refusal_of(changed);
       },
       [&](ServiceFixture&, Member&, Member&) {
         return refusal_of(
             run(*runtime_, self.client->update_raw_snippet(
                                others_snippet->snippet_id(),
                                *generated::UpdateRawSnippetRequest::make(NativeText::from_text("x"), std::nullopt))));
       },
       R"({"_tag":"NotFound","resource":"snippet"})"},
      {"deleteSnippet",
       [&](ServiceFixture&, Member&, Member&) {
         return refusal_of(run(*runtime_, self.client->delete_snippet(own_snippet->snippet_id())));
       },
       [&](ServiceFixture&, Member&, Member&) {
         auto deleted = run(*runtime_, self.client->delete_snippet(others_snippet->snippet_id()));
         auto still = run(*runtime_, other.client->snippets(first_snippets()));
         return deleted && still && still->total() == 1 ? "kept" : refusal_of(still);
       },
       "kept"},
      {"submitReliabilityEvents",
       [&](ServiceFixture&, Member&, Member&) {
         return send_body(self, ControlOperation::submitReliabilityEvents,
                          R"({"events":[)" + client::reliability_samples::attempt() + "]}");
       },
       [&](ServiceFixture&, Member&, Member&) {
         return send_body(self, ControlOperation::submitReliabilityEvents, R"({"events":[]})");
       },
       R"({"_tag":"ValidationFailed","field":"events[0]","rule":"required"})"},
      {"submitDictationTraces",
       [&](ServiceFixture&, Member&, Member&) {
         return send_body(self, ControlOperation::submitDictationTraces,
                          R"({"traces":[)" + client::dictation_trace_samples::trace_text(1, {16}, {}) + "]}");
       },
       [&](ServiceFixture&, Member&, Member&) {
         return send_body(self, ControlOperation::submitDictationTraces, R"({"traces":[{"schemaVersion":2}]})");
       },
       R"({"_tag":"ValidationFailed","field":"traces[0].schemaVersion","rule":"type"})"},
      {"submitProblemReport",
       [&](ServiceFixture&, Member&, Member&) {
         return send_body(self, ControlOperation::submitProblemReport,
                          R"({"description":"It stopped","diagnostics":{"appVersion":"1.2.3","buildNumber":42,)"
                          R"("protocolVersion":1,"agentVersion":"1.2.3","osVersion":"12"}})");
       },
       [&](ServiceFixture&, Member&, Member&) {
         return send_body(self, ControlOperation::submitProblemReport, R"({"description":"It stopped"})");
       },
       R"({"_tag":"ValidationFailed","field":"diagnostics","rule":"required"})"},
      {"getReliabilityDiagnosticCapabilities",
       [&](ServiceFixture&, Member&, Member&) {
         return send_body(self, ControlOperation::getReliabilityDiagnosticCapabilities, {});
       },
       [&](ServiceFixture&, Member&, Member&) {
         return send_body(self, ControlOperation::getReliabilityDiagnosticCapabilities, {}, {{"version", "9"}});
       },
       R"({"_tag":"ValidationFailed","field":"query","rule":"format"})"},
      {"getReliabilityDiagnosticCapabilitiesV2",
       [&](ServiceFixture&, Member&, Member&) {
         return send_body(self, ControlOperation::getReliabilityDiagnosticCapabilitiesV2, {});
       },
       [&](ServiceFixture&, Member&, Member&) {
         return send_body(self, ControlOperation::getReliabilityDiagnosticCapabilitiesV2, {}, {{"version", "9"}});
       },
       R"({"_tag":"ValidationFailed","field":"query","rule":"format"})"},
      {"getReliabilityDiagnosticCapabilitiesV3",
       [&](ServiceFixture&, Member&, Member&) {
         return send_body(self, ControlOperation::getReliabilityDiagnosticCapabilitiesV3, {});
       },
       [&](ServiceFixture&, Member&, Member&) {
         return send_body(self, ControlOperation::getReliabilityDiagnosticCapabilitiesV3, {}, {{"version", "9"}});
       },
       R"({"_tag":"ValidationFailed","field":"query","rule":"format"})"},
      {"getTemplates",
       [&](ServiceFixture&, Member&, Member&) {
         auto library = run(*runtime_, self.client->templates());
         return library && library->library().revision() == 0 ? "accepted" : refusal_of(library);
       },
       [&](ServiceFixture&, Member&, Member&) {
         return send_body(self, ControlOperation::getTemplates, {}, {{"contract", "api-policy-1"}});
       },
       R"({"_tag":"ValidationFailed","field":"query","rule":"format"})"},
      {"saveTemplates",
       [&](ServiceFixture&, Member&, Member&) {
         auto saved =
             run(*runtime_, self.client->save_templates(*generated::SaveTemplateLibraryRequest::make(0, {}, {}, {})));
         // The other account's library is its own.
         auto others = run(*runtime_, other.client->templates());
         return saved && saved->library().revision() == 1 && others && others->library().revision() == 0
                    ? "accepted"
                    : refusal_of(saved);
       },
       [&](ServiceFixture&, Member&, Member&) {
         // Written over a revision the service no longer holds.
         return refusal_of(
             run(*runtime_, self.client->save_templates(*generated::SaveTemplateLibraryRequest::make(0, {}, {}, {}))));
       },
       R"({"_tag":"Conflict","reason":"revisionMismatch"})"},
      {"readTemplateExample",
       [&](ServiceFixture&, Member&, Member&) {
         auto reading = run(*runtime_, templates.read_example("Hi Sam,\n\nPlan:\n- book the room\n\nBest,\nAlex"));
         return reading && reading->headings().size() == 1 ? "accepted" : refusal_of(reading);
       },
       [&](ServiceFixture&, Member&, Member&) {
         return send_body(self, ControlOperation::readTemplateExample, R"({"text":""})");
       },
       R"({"_tag":"ValidationFailed","field":"text","rule":"format"})"},
      {"requestAccountDeletion",
       [&](ServiceFixture&, Member&, Member&) {
         auto status = request_deletion(leaving, token_body(leaving_token));
         return status && status->status() == generated::AccountDeletionStatus::pending ? "accepted"
                                                                                        : refusal_of(status);
       },
       // The same request again.
       [&](ServiceFixture&, Member&, Member&) {
         return refusal_of(request_deletion(leaving, token_body(leaving_token)));
       },
       R"({"_tag":"Conflict","reason":"deletionInProgress"})"},
      {"getAccountDeletion",
       [&](ServiceFixture&, Member&, Member&) {
         auto status = deletion_of(leaving);
         return status && status->steps().size() == 3 ? "accepted" : refusal_of(status);
       },
       // Another account's deletion is not this one's to read.
       [&](ServiceFixture&, Member&, Member&) { return refusal_of(deletion_of(other)); },
       R"({"_tag":"NotFound","resource":"accountDeletion"})"},
      {"registerKeyboardKey",
       [&](ServiceFixture&, Member&, Member&) {
         auto fingerprint = run(*runtime_, self.client->register_keyboard_key(keyboard_key));
         return fingerprint && !fingerprint->empty() ? "accepted" : refusal_of(fingerprint);
       },
       [&](ServiceFixture&, Member&, Member&) {
         // The key's body under the device's proof alone: nobody showed
         // they hold the key.
         const auto public_key = keyboard_key->public_key();
         return send_body(self, ControlOperation::registerKeyboardKey,
                          R"({"publicKey":")" + protocol::json::canonical::base64url_encode(*public_key) + R"("})");
       },
       R"({"_tag":"DeviceProofRejected","reason":"missingProof"})"},
      {"revokeKeyboardKey",
       [&](ServiceFixture&, Member&, Member&) {
         return refusal_of(run(*runtime_, self.client->revoke_keyboard_key()));
       },
       [&](ServiceFixture&, Member&, Member&) {
         // Another account's token with this user's device.
         Member stranger = sign_in("stranger@example.org");
         auto client = client_with(stranger.access_token, self.keys, transport_);
         return refusal_of(run(*runtime_, client.revoke_keyboard_key()));
       },
       R"({"_tag":"DeviceProofRejected","reason":"principalMismatch"})"},
  };
  for (const auto& operation : cases) {
    SCOPED_TRACE(operation.operation);
    EXPECT_EQ(operation.correct(*this, self, other), "accepted");
    EXPECT_EQ(operation.refused(*this, self, other), operation.refusal);
  }
}

TEST_F(ControlApiTest, TheBootstrapNamesTheUserAndOnlyTheirDevices) {
  Member self = enrolled("self@example.org");
  Member other = enrolled("other@example.org");
  auto snapshot = run(*runtime_, self.client->bootstrap());
  ASSERT_TRUE(snapshot) << snapshot.error();
  auto target = client::control::ControlClient::target(ControlOperation::getBootstrap);
  auto body = run(*runtime_, self.client->perform(ControlOperation::getBootstrap, *target, {}));
  ASSERT_TRUE(body);
  EXPECT_NE(body->find(self.user_id), std::string::npos);
  EXPECT_NE(body->find(self.device_id), std::string::npos);
  EXPECT_EQ(body->find(other.device_id), std::string::npos);
  EXPECT_EQ(body->find(other.user_id), std::string::npos);
  EXPECT_NE(body->find(R"("snippets":"available")"), std::string::npos);
  EXPECT_NE(body->find(R"("accountDeletion":"available")"), std::string::npos);
}

TEST_F(ControlApiTest, APendingDeletionLeavesOnlyItsOwnStatusReadable) {
  Member self = enrolled("self@example.org");
  const auto token = preview_token(self);
  ASSERT_EQ(token.size(), 64u);
  // Another device enrolled since the preview: the preview no longer names
  // what would be deleted.
  Member second = enrolled("self@example.org");
  EXPECT_EQ(refusal_of(request_deletion(self, token_body(token))),
            R"({"_tag":"Conflict","reason":"revisionMismatch"})");
  EXPECT_EQ(refusal_of(deletion_of(self)), R"({"_tag":"NotFound","resource":"accountDeletion"})");
  // The legacy contract may ask without a preview.
  auto target = client::control::ControlClient::target(ControlOperation::requestAccountDeletion);
  auto asked = run(*runtime_, self.client->typed<generated::AccountDeletionStatusResponse>(
                                  ControlOperation::requestAccountDeletion, *target, "{}"));
  ASSERT_TRUE(asked) << refusal_of(asked);
  auto status = deletion_of(self);
  ASSERT_TRUE(status) << refusal_of(status);
  EXPECT_EQ(*status, *asked);
  EXPECT_EQ(protocol::runtime::schema::canonical_bytes(status->steps().front()),
            R"({"step":"devicesRevoked","state":"pending"})");
  EXPECT_FALSE(status->completed_at());
  // Both of the account's devices are refused as the deletion says, and
  // the other account goes on.
  for (Member* member : {&self, &second}) {
    EXPECT_EQ(refusal_of(run(*runtime_, member->client->bootstrap())),
              R"({"_tag":"Forbidden","reason":"accountDeletionPending"})");
  }
  Member other = enrolled("other@example.org");
  EXPECT_EQ(refusal_of(run(*runtime_, other.client->bootstrap())), "accepted");
}

TEST_F(ControlApiTest, ADeletionRequestOutOfFormIsRefusedBeforeAnythingIsRecorded) {
  Member self = enrolled("self@example.org");
  const struct {
    const char* body;
    const char* refusal;
  } cases[] = {
      {"{}", R"({"_tag":"ValidationFailed","field":"previewToken","rule":"required"})"},
      {R"({"previewToken":"ABC"})", R"({"_tag":"ValidationFailed","field":"previewToken","rule":"format"})"},
      {R"({"previewToken":null})", R"({"_tag":"ValidationFailed","field":"previewToken","rule":"type"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(refusal_of(request_deletion(self, c.body)), c.refusal);
  }
  auto extra = request_deletion(self, R"({"previewToken":")" + preview_token(self) + R"(","now":true})");
  EXPECT_EQ(refusal_of(extra), R"({"_tag":"ValidationFailed","field":"now","rule":"format"})");
  EXPECT_EQ(refusal_of(deletion_of(self)), R"({"_tag":"NotFound","resource":"accountDeletion"})");
  EXPECT_EQ(refusal_of(run(*runtime_, self.client->bootstrap())), "accepted");
}

TEST_F(ControlApiTest, ARevokedDeviceIsRefusedAsRevoked) {
  Member self = enrolled("self@example.org");
  ASSERT_TRUE(run(*runtime_, self.client->revoke_device(
                                 *protocol::generated::DeviceId::make(NativeText::from_text(self.device_id)))));
  // Its sign-in ended with it; signed in afresh, its key is still refused.
  Member again = sign_in("self@example.org");
  auto client = client_with(again.access_token, self.keys, transport_);
  EXPECT_EQ(refusal_of(run(*runtime_, client.bootstrap())),
            R"({"_tag":"DeviceProofRejected","reason":"deviceRevoked"})");
}

TEST_F(ControlApiTest, APlatformBootstrapCarriesTheApplicationPolicyFloor) {
  Member self = enrolled("self@example.org");
  auto metadata = client::snapshots::PolicyClientMetadata::make(
      *protocol::generated::AgentVersion::make(NativeText::from_text("1.2.3")), protocol::generated::Platform::macos,
      1);
  ASSERT_TRUE(metadata);
  auto snapshot = run(*runtime_, self.client->platform_bootstrap(*metadata, false));
  ASSERT_TRUE(snapshot) << snapshot.error();
  // Preferences change by intents; the tones that would rephrase what was
  // said are not offered, asked for or not.
  for (const bool presets : {false, true}) {
    auto answer = run(*runtime_, self.client->platform_bootstrap(*metadata, presets));
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_NE(answer->platform_answer(), nullptr);
    const auto& capabilities = answer->platform_answer()->account_capabilities();
    ASSERT_TRUE(capabilities);
    EXPECT_TRUE(capabilities->preference_intents());
    EXPECT_FALSE(capabilities->writing_tone_presets());
  }
}

}  // namespace
}  // namespace velunor::service::testing

// The user's preferences changed through the service by the core's own
// control client: whole settings, single intents, the revision they were
// made against, and the two forms the contracts answer in.

#include <gtest/gtest.h>

#include "support/service_fixture.hpp"
#include "velunor/protocol/generated/preference_intents.hpp"
#include "velunor/protocol/json/canonical.hpp"

namespace velunor::service::testing {
namespace {

using client::operations::ControlOperation;
using Query = std::vector<std::pair<std::string_view, std::string_view>>;

const Query kPlatform = {{"contract", "api-policy-2"}};

class PreferencesTest : public ServiceFixture {
 protected:
  // The answer's body, or the refusal's body for a refused call.
  std::string call(Member& member, ControlOperation operation, const std::string& body, const Query& query) {
    auto target = client::control::ControlClient::target(operation, query);
    EXPECT_TRUE(target);
    auto answer = run(*runtime_, member.client->perform(operation, *target, body));
    return answer ? *answer : refusal_of(answer.error());
  }

  // One member of an answer, written as its text.
  static std::string part(const std::string& body, std::string_view key) {
    auto value = protocol::json::scanner::parse(body);
    if (!value || value->get(key) == nullptr) return "(absent)";
    return protocol::json::canonical::serialize(*value->get(key));
  }

  // Whether an answer's member is the JSON expected, in any member order.
  static bool holds(const std::string& body, std::string_view key, std::string_view expected) {
    auto value = protocol::json::scanner::parse(body);
    auto wanted = protocol::json::scanner::parse(expected);
    return value && wanted && value->get(key) != nullptr && value->get(key)->semantically_equals(*wanted);
  }

  static std::string mac_override(std::string_view bundle, std::string_view style, bool context) {
    return R"({"application":{"platform":"macos","bundleId":")" + std::string(bundle) + R"("},"style":")" +
           std::string(style) + R"(","contextEnabled":)" + (context ? "true" : "false") + "}";
  }
};

TEST_F(PreferencesTest, ChangesAreMadeAgainstTheRevisionTheyWereMadeFrom) {
  Member self = enrolled("self@example.org");
  Member other = enrolled("other@example.org");
  struct Step {
    const char* what;
    ControlOperation operation;
    std::string body;
    Query query;
    // The members of the answer to check, each as canonical JSON.
    std::vector<std::pair<std::string_view, std::string>> expected;
  };
  const std::string editor = "org.gnome.TextEditor";
  const std::vector<Step> steps = {
      {"whole settings under the platform contract",
       ControlOperation::updatePreferences,
       R"({"revision":0,"changes":{"contextEnabled":false,"apps":[)" + mac_override(editor, "formal", true) + "]}}",
       kPlatform,
       {{"revision", "1"},
        {"contextEnabled", "false"},
        {"apps",
         R"([{"application":{"bundleId":"org.gnome.TextEditor","platform":"macos"},"contextEnabled":true,"style":"formal"}])"}}},
      {"the same change again, from the revision it no longer fits",
       ControlOperation::updatePreferences,
       R"({"revision":0,"changes":{"contextEnabled":true}})",
       kPlatform,
       {{"_tag", R"("Conflict")"}, {"reason", R"("revisionMismatch")"}}},
      {"one writing-style option",
       ControlOperation::applyPreferenceIntent,
       R"({"revision":1,"command":{"kind":"setWritingStyleOption","option":"allowEmoji","value":true}})",
       kPlatform,
       {{"revision", "2"},
        {"writingStyle",
         R"({"addPunctuation":true,"allowEmoji":true,"applySpokenCorrections":true,)"
         R"("numbersAsDigits":true,"profanity":"soften","removeDisfluencies":true,"tidyGrammar":false})"}}},
      {"an override of a new application takes the defaults it does not name",
       ControlOperation::applyPreferenceIntent,
       R"({"revision":2,"command":{"kind":"setAppOverride","application":{"platform":"macos","bundleId":"org.example.Mail"},"contextEnabled":true}})",
       kPlatform,
       {{"revision", "3"},
        {"apps",
         R"([{"application":{"bundleId":"org.gnome.TextEditor","platform":"macos"},"contextEnabled":true,"style":"formal"},)"
         R"({"application":{"bundleId":"org.example.Mail","platform":"macos"},"contextEnabled":true,"style":"casual"}])"}}},
      {"an override of a held application changes only what it names",
       ControlOperation::applyPreferenceIntent,
       R"({"revision":3,"command":{"kind":"setAppOverride","application":{"platform":"macos","bundleId":"org.gnome.TextEditor"},"style":"off"}})",
       kPlatform,
       {{"revision", "4"},
        {"apps",
         R"([{"application":{"bundleId":"org.gnome.TextEditor","platform":"macos"},"contextEnabled":true,"style":"off"},)"
         R"({"application":{"bundleId":"org.example.Mail","platform":"macos"},"contextEnabled":true,"style":"casual"}])"}}},
      {"removing an override",
       ControlOperation::applyPreferenceIntent,
       R"({"revision":4,"command":{"kind":"removeAppOverride","application":{"platform":"macos","bundleId":"org.example.Mail"}}})",
       kPlatform,
       {{"revision", "5"}}},
      {"the default style",
       ControlOperation::applyPreferenceIntent,
       R"({"revision":5,"command":{"kind":"setDefaultStyle","style":"concise"}})",
       kPlatform,
       {{"revision", "6"}, {"defaultStyle", R"("concise")"}}},
      {"an override of another platform's application",
       ControlOperation::applyPreferenceIntent,
       R"({"revision":6,"command":{"kind":"setAppOverride","application":{"platform":"windows","kind":"unpackaged","appUserModelId":"Contoso.Editor"},"style":"formal"}})",
       kPlatform,
       {{"revision", "7"}}},
      {"the legacy form names macOS applications by bundle alone and leaves the others out",
       ControlOperation::getPreferences,
       "",
       {},
       {{"revision", "7"},
        {"apps", R"([{"application":{"bundleId":"org.gnome.TextEditor"},"contextEnabled":true,"style":"off"}])"}}},
      {"whole settings under the legacy contract",
       ControlOperation::updatePreferences,
       R"({"revision":7,"locale":"en-GB","profession":"vet"})",
       {},
       {{"revision", "8"}, {"locale", R"("en-GB")"}, {"profession", R"("vet")"}}},
      {"an intent that is not one",
       ControlOperation::applyPreferenceIntent,
       R"({"revision":8,"command":{"kind":"setWritingStyleOption","option":"AllowEmoji","value":true}})",
       kPlatform,
       {{"_tag", R"("ValidationFailed")"}}},
      {"an update that changes nothing",
       ControlOperation::updatePreferences,
       R"({"revision":8,"changes":{}})",
       kPlatform,
       {{"_tag", R"("ValidationFailed")"}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const auto body = call(self, step.operation, step.body, step.query);
    for (const auto& [key, value] : step.expected) EXPECT_TRUE(holds(body, key, value)) << key << " in " << body;
  }
  // Nothing of it reached the other account.
  EXPECT_EQ(part(call(other, ControlOperation::getPreferences, "", kPlatform), "revision"), "0");
}

TEST_F(PreferencesTest, TheOverridesStopAtTheirLimit) {
  Member self = enrolled("self@example.org");
  std::string apps;
  for (int i = 0; i < 200; ++i)
    apps += (i ? "," : "") + mac_override("org.example.App" + std::to_string(i), "casual", true);
  const auto filled =
      call(self, ControlOperation::updatePreferences, R"({"revision":0,"changes":{"apps":[)" + apps + "]}}", kPlatform);
  ASSERT_EQ(part(filled, "revision"), "1") << filled.substr(0, 200);
  EXPECT_EQ(
      call(
          self, ControlOperation::applyPreferenceIntent,
          R"({"revision":1,"command":{"kind":"setAppOverride","application":{"platform":"macos","bundleId":"org.example.One"},"style":"formal"}})",
          kPlatform),
      R"({"_tag":"LimitExceeded","resource":"appOverrides","max":200})");
  // A held application can still change.
  EXPECT_EQ(
      part(
          call(
              self, ControlOperation::applyPreferenceIntent,
              R"({"revision":1,"command":{"kind":"setAppOverride","application":{"platform":"macos","bundleId":"org.example.App7"},"style":"formal"}})",
              kPlatform),
          "revision"),
      "2");
}

TEST_F(PreferencesTest, TheClientsTypedIntentAcceptsTheServicesAnswer) {
  Member self = enrolled("self@example.org");
  auto value = protocol::json::scanner::parse(
      R"({"revision":0,"command":{"kind":"setWritingStyleOption","option":"tidyGrammar","value":true}})");
  ASSERT_TRUE(value);
  auto request = protocol::generated::PlatformPreferenceIntentRequest::decode(*value, {}, {});
  ASSERT_TRUE(request);
  auto saved = run(*runtime_, self.client->apply_preference_intent(*request, false, nullptr));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->revision().value(), 1);
  EXPECT_TRUE(saved->writing_style().tidy_grammar());
}

}  // namespace
}  // namespace velunor::service::testing

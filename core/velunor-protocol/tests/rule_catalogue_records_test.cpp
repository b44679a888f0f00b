#include <gtest/gtest.h>

#include "rule_catalogue_cases.hpp"

namespace velunor::protocol::testing {
namespace {

constexpr Verdict A = Verdict::Accept;
constexpr Verdict R = Verdict::Refuse;
constexpr Verdict E = Verdict::InputError;

class RecordRules : public ::testing::TestWithParam<RuleCase> {};
TEST_P(RecordRules, Verdict) { expect_verdict(GetParam()); }

INSTANTIATE_TEST_SUITE_P(DictionarySnippetsTemplates, RecordRules, ::testing::Values(
    RuleCase{"dictionary.normalized", "{}", R"("hello world")", A},
    RuleCase{"dictionary.normalized", "{}", R"("Hello")", R},
    RuleCase{"dictionary.normalized", "{}", R"("")", R},
    RuleCase{"dictionary.phraseConsistency", "{}", R"({"phrase":"  Ｈｅｌｌｏ World ","normalizedForm":"hello world"})", A},
    RuleCase{"dictionary.phraseConsistency", "{}", R"({"phrase":"Hello","normalizedForm":"Hello"})", R},
    RuleCase{"dictionary.phraseConsistency", "{}", R"({"phrase":"Hello"})", E},
    RuleCase{"snippet.triggerConsistency", "{}", R"({"trigger":"BRB","normalizedTrigger":"brb"})", A},
    RuleCase{"snippet.triggerHasLetterOrDigit", "{}", R"("!!")", R},
    RuleCase{"snippet.triggerHasLetterOrDigit", "{}", R"("!a")", A},
    RuleCase{"snippet.triggerHasLetterOrDigit", "{}", R"("\u0663")", A},
    RuleCase{"snippet.expansionNoControls", "{}", R"("a\nb")", A},
    RuleCase{"snippet.expansionNoControls", "{}", R"("a\u200bb")", A},
    RuleCase{"snippet.expansionNoControls", "{}", R"("a\rb")", R},
    RuleCase{"snippet.expansionNoControls", "{}", R"("a\tb")", R},
    RuleCase{"snippet.expansionNoControls", "{}", R"("a\u202eb")", R},
    RuleCase{"snippet.expansionNoControls", "{}", R"("a\u2066b")", R},
    RuleCase{"templateLibrary.uniqueNames", "{}", R"({"templates":[{"name":"Work"},{"name":" work "}]})", R},
    RuleCase{"templateLibrary.uniqueNames", "{}", R"({"templates":[{"name":"Work"},{"name":"Home"}]})", A},
    RuleCase{"templateLibrary.uniqueNames", "{}", R"({"templates":[{"name":"Work"},{}]})", E},
    RuleCase{"templateLibrary.uniqueAutomaticApps", "{}", R"({"templates":[{"automaticIn":["Mail"]},{"automaticIn":["mail"]}]})", R},
    RuleCase{"templateLibrary.uniqueAutomaticApps", "{}", R"({"templates":[{"automaticIn":["Mail","Notes"]},{"automaticIn":[]}]})", A},
    RuleCase{"templateLibrary.uniqueAutomaticApps", "{}", R"({"templates":[{"automaticIn":[1]}]})", E},
    RuleCase{"templateLibrary.knownTemplateIds", "{}", R"({"templates":[{"templateId":"t"}],"learned":[{"templateId":"t"}],"switches":[]})", A},
    RuleCase{"templateLibrary.knownTemplateIds", "{}", R"({"templates":[{"templateId":"t"}],"learned":[{"templateId":"u"}],"switches":[]})", R},
    RuleCase{"templateLibrary.knownTemplateIds", "{}", R"({"templates":[{"templateId":"t"}],"learned":[],"switches":[{"templateId":"u"}]})", R},
    // A refusal in the learned list ends the rule before the switches are read.
    RuleCase{"templateLibrary.knownTemplateIds", "{}", R"({"templates":[],"learned":[{"templateId":"u"}]})", R},
    RuleCase{"templateLibrary.knownTemplateIds", "{}", R"({"templates":[],"learned":[]})", E}));

INSTANTIATE_TEST_SUITE_P(PreferencesPolicyApplications, RecordRules, ::testing::Values(
    RuleCase{"preferences.uniqueApps", "{}", R"([{"application":{"platform":"macos","bundleId":"com.Example.app"}},{"application":{"platform":"macos","bundleId":"com.example.APP"}}])", R},
    RuleCase{"preferences.uniqueExactApps", "{}", R"({"apps":[{"application":{"platform":"macos","bundleId":"com.Example.app"}},{"application":{"platform":"macos","bundleId":"com.example.APP"}}]})", A},
    RuleCase{"preferences.uniqueApps", "{}", R"([{"application":{"platform":"windows","appUserModelId":"X"}},{"application":{"platform":"windows","appUserModelId":"X"}}])", R},
    RuleCase{"preferences.uniqueExactApps", "{}", R"({"apps":[{"application":{"platform":"windows","appUserModelId":"X"}},{"application":{"platform":"windows","appUserModelId":"X"}}]})", R},
    RuleCase{"preferences.uniqueApps", "{}", R"([{"application":{"platform":"ios","keyboardType":"default","returnKeyKind":"go"}},{"application":{"platform":"ios","keyboardType":"DEFAULT","returnKeyKind":"go"}}])", A},
    RuleCase{"preferences.uniqueApps", "{}", R"([{"application":{"platform":"windows","kind":"packaged","packageFamilyName":"A.B_x","applicationId":"App"}},{"application":{"platform":"windows","kind":"packaged","packageFamilyName":"a.b_X","applicationId":"App"}}])", R},
    RuleCase{"preferences.uniqueApps", "{}", R"([{"app":{}}])", E},
    RuleCase{"preferences.uniqueExactApps", "{}", R"({"apps":[{"application":{"platform":"macos"}}]})", E},
    RuleCase{"intent.explicitOverride", "{}", R"({"kind":"set"})", R},
    RuleCase{"intent.explicitOverride", "{}", R"({"contextEnabled":false})", A},
    RuleCase{"policy.scopePlatform", "{}", R"({"scope":{"platform":"macos"},"rules":[{"application":{"platform":"macos"}}]})", A},
    RuleCase{"policy.scopePlatform", "{}", R"({"scope":{"platform":"macos"},"rules":[{"application":{"platform":"ios"}}]})", R},
    RuleCase{"policy.scopePlatform", "{}", R"({"scope":{"platform":"macos"},"rules":[{}]})", R},
    RuleCase{"policy.scopePlatform", "{}", R"({"scope":{},"rules":[{"application":{"platform":"macos"}}]})", R},
    RuleCase{"policy.scopePlatform", "{}", R"({"rules":[{},{"application":"x"},{"application":{"bundleId":"b"}}]})", A},
    RuleCase{"policy.scopePlatform", "{}", R"({"scope":{"platform":"macos"},"rules":[]})", A},
    RuleCase{"policy.scopePlatform", "{}", R"({"scope":{"platform":"macos"}})", E},
    RuleCase{"application.packageFamilyName", "{}", R"("Contoso.Notes_8WEKYB3D8BBWE")", A},
    RuleCase{"application.packageFamilyName", "{}", R"("Contoso.Notes_8wekyb3d8bbwi")", R},
    RuleCase{"application.packageFamilyName", "{}", R"("ab_8wekyb3d8bbwe")", R},
    RuleCase{"application.packageFamilyName", "{}", R"("Contoso.-Notes_8wekyb3d8bbwe")", R},
    RuleCase{"application.packageFamilyName", "{}", R"("con.Notes_8wekyb3d8bbwe")", R},
    RuleCase{"application.packageFamilyName", "{}", R"("Contoso.XN--Notes_8wekyb3d8bbwe")", R},
    RuleCase{"application.packageFamilyName", "{}", R"("Contoso..Notes_8wekyb3d8bbwe")", R},
    RuleCase{"application.packageFamilyName", "{}", R"("Contoso_Notes_8wekyb3d8bbwe")", R},
    RuleCase{"application.packageFamilyName", "{}", R"("Contoso.Notes_8wekyb3d8bbw")", R},
    RuleCase{"application.packageFamilyName", "{}", "1", E},
    RuleCase{"application.noReservedSegments", "{}", R"("com.example.notes")", A},
    RuleCase{"application.noReservedSegments", "{}", R"("example.aux")", R},
    RuleCase{"application.noReservedSegments", "{}", R"("COM1.example")", R}));

INSTANTIATE_TEST_SUITE_P(AccountDeletion, RecordRules, ::testing::Values(
    RuleCase{"deletion.stepOrder", R"({"steps":["a","b"]})", R"({"steps":[{"step":"a"},{"step":"b"}]})", A},
    RuleCase{"deletion.stepOrder", R"({"steps":["a","b"]})", R"({"steps":[{"step":"b"},{"step":"a"}]})", R},
    RuleCase{"deletion.stepOrder", R"({"steps":["a","b"]})", R"({"steps":[{"step":"a"},"b"]})", R},
    RuleCase{"deletion.stepOrder", R"({"steps":["a"]})", R"({"steps":[]})", R},
    RuleCase{"deletion.stepOrder", "{}", R"({"steps":[]})", E},
    RuleCase{"deletion.completedAt", "{}", R"({"status":"completed","completedAt":"t"})", A},
    RuleCase{"deletion.completedAt", "{}", R"({"status":"running","completedAt":"t"})", R},
    RuleCase{"deletion.completedAt", "{}", R"({"status":"completed"})", R},
    RuleCase{"deletion.effectOrder", "{}", R"({"effects":["devices","data","account"]})", A},
    RuleCase{"deletion.effectOrder", "{}", R"({"effects":["devices","data"]})", R},
    RuleCase{"deletion.effectOrder", "{}", R"({"effects":["account",5]})", R},
    RuleCase{"deletion.effectOrder", "{}", R"({"effects":["devices",5]})", E},
    RuleCase{"deletion.rowOrder", "{}", R"({"rows":[{"step":"devicesRevoked"},{"step":"userDataRemoved"}]})", A},
    RuleCase{"deletion.rowOrder", "{}", R"({"rows":[{"step":"devicesRevoked"},{"step":"userDataRemoved"},{"step":"accountRemoved"},{"step":"x"}]})", R},
    RuleCase{"deletion.rowOrder", "{}", R"({"rows":[{"step":"userDataRemoved"}]})", R},
    RuleCase{"deletion.rowState", "{}", R"({"phase":"running","rows":[{"state":"done"},{"state":"active"},{"state":"pending"}]})", A},
    RuleCase{"deletion.rowState", "{}", R"({"phase":"running","rows":[{"state":"done"},{"state":"pending"},{"state":"pending"}]})", R},
    RuleCase{"deletion.rowState", "{}", R"({"phase":"failed","rows":[{"state":"failed"},{"state":"pending"}]})", A},
    RuleCase{"deletion.rowState", "{}", R"({"phase":"completed","rows":[{"state":"done"},{"state":"done"}]})", A},
    RuleCase{"deletion.rowState", "{}", R"({"phase":"completed","rows":[{"state":"done"},{"state":"pending"}]})", R},
    RuleCase{"deletion.activeStep", "{}", R"({"activeStep":"b","rows":[{"step":"a","state":"done"},{"step":"b","state":"active"}]})", A},
    RuleCase{"deletion.activeStep", "{}", R"({"activeStep":"a","rows":[{"step":"a","state":"done"},{"step":"b","state":"active"}]})", R},
    RuleCase{"deletion.activeStep", "{}", R"({"rows":[{"step":"a","state":"done"}]})", A},
    RuleCase{"deletion.activeStep", "{}", R"({"activeStep":"a","rows":[{"step":"a","state":"done"}]})", R},
    RuleCase{"deletion.activeStep", "{}", R"({"rows":[{"state":"active"}]})", A}));

INSTANTIATE_TEST_SUITE_P(UsageAndLists, RecordRules, ::testing::Values(
    RuleCase{"usage.metricUnit", R"({"units":{"dictations":"count","words":"words","dictationMs":"milliseconds"}})", R"({"metric":"words","unit":"words"})", A},
    RuleCase{"usage.metricUnit", R"({"units":{"dictations":"count","words":"words","dictationMs":"milliseconds"}})", R"({"metric":"words","unit":"count"})", R},
    RuleCase{"usage.metricUnit", R"({"units":{"dictations":"count","words":"words","dictationMs":"milliseconds"}})", R"({"metric":"words"})", R},
    RuleCase{"usage.metricUnit", R"({"units":{"dictations":"count","words":"words","dictationMs":"milliseconds"}})", R"({"metric":"other"})", A},
    RuleCase{"usage.metricUnit", R"({"units":{}})", R"({"unit":"count"})", E},
    RuleCase{"usage.metricUnit", "{}", R"({"metric":"words","unit":"words"})", R},
    RuleCase{"usage.metricUnit", "{}", R"({"metric":"words"})", A},
    RuleCase{"usage.uniqueMetrics", "{}", R"({"entries":[{"metric":"words"},{"metric":"count"}]})", A},
    RuleCase{"usage.uniqueMetrics", "{}", R"({"entries":[{"metric":"words"},{"metric":"words"},{}]})", R},
    RuleCase{"usage.uniqueMetrics", "{}", R"({"entries":[{"metric":"words"},{}]})", E},
    RuleCase{"page.total", "{}", R"({"items":[1,2,3],"total":3})", A},
    RuleCase{"page.total", "{}", R"({"items":[1,2,3],"total":2})", R},
    RuleCase{"page.total", "{}", R"({"items":[]})", E}));

INSTANTIATE_TEST_SUITE_P(EventsBootstrapDevices, RecordRules, ::testing::Values(
    RuleCase{"envelope.sessionIdentity", "{}", R"({"sessionId":"a","payload":{"items":[{"sessionId":"b"}]}})", R},
    RuleCase{"envelope.sessionIdentity", "{}", R"({"sessionId":"a","payload":{"sessionId":"a"}})", A},
    RuleCase{"session.outcomeAction", "{}", R"({"outcome":"rejected"})", A},
    RuleCase{"session.outcomeAction", "{}", R"({"outcome":"applied"})", R},
    RuleCase{"session.outcomeAction", "{}", R"({"outcome":"applied","actionId":"x"})", A},
    RuleCase{"bootstrap.readiness", "{}", R"({"clientCompatibility":{"state":"updateRequired"},"accountReadiness":{"state":"blocked"}})", A},
    RuleCase{"bootstrap.readiness", "{}", R"({"clientCompatibility":{"state":"updateRequired"},"accountReadiness":{"state":"ready"}})", R},
    RuleCase{"bootstrap.readiness", "{}", R"({"accountReadiness":{"state":"blocked"}})", A},
    RuleCase{"bootstrap.deletionAction", "{}", R"({})", A},
    RuleCase{"bootstrap.deletionAction", "{}", R"({"accountOverview":{"actions":["deleteAccount"]},"deletionPreview":{}})", A},
    RuleCase{"bootstrap.deletionAction", "{}", R"({"accountOverview":{"actions":["deleteAccount"]}})", R},
    RuleCase{"bootstrap.deletionAction", "{}", R"({"accountOverview":{}})", E},
    RuleCase{"device.revokedAt", "{}", R"({"status":"active"})", A},
    RuleCase{"device.revokedAt", "{}", R"({"status":"revoked","revokedAt":"t"})", A},
    RuleCase{"device.revokedAt", "{}", R"({"status":"revoked"})", R},
    RuleCase{"device.revokedAt", "{}", R"({"status":"active","revokedAt":null})", R},
    RuleCase{"overview.activeDevice", "{}", R"({"device":{"status":"active"}})", A},
    RuleCase{"overview.activeDevice", "{}", R"({})", R},
    RuleCase{"overview.currentActions", "{}", R"({"isCurrent":true,"actions":[]})", A},
    RuleCase{"overview.currentActions", "{}", R"({"isCurrent":true,"actions":["revoke"]})", R},
    RuleCase{"overview.currentActions", "{}", R"({"isCurrent":false})", A},
    RuleCase{"overview.currentActions", "{}", R"({"isCurrent":true})", E},
    RuleCase{"overview.uniqueDevices", "{}", R"({"devices":[{"device":{"deviceId":"a"}},{"device":{"deviceId":"b"}}]})", A},
    RuleCase{"overview.uniqueDevices", "{}", R"({"devices":[{"device":{"deviceId":"a"}},{"device":{"deviceId":"a"}}]})", R},
    RuleCase{"overview.uniqueDevices", "{}", R"({"devices":[{"device":{}}]})", E},
    RuleCase{"overview.currentFirst", "{}", R"({"currentDeviceId":"a","devices":[{"isCurrent":true,"device":{"deviceId":"a"}},{"isCurrent":false,"device":{"deviceId":"b"}}]})", A},
    RuleCase{"overview.currentFirst", "{}", R"({"currentDeviceId":"b","devices":[{"isCurrent":false,"device":{"deviceId":"a"}},{"isCurrent":true,"device":{"deviceId":"b"}}]})", R},
    RuleCase{"overview.currentFirst", "{}", R"({"devices":[{"isCurrent":true,"device":{}},{"isCurrent":false,"device":{"deviceId":"b"}}]})", A},
    RuleCase{"overview.currentFirst", "{}", R"({"devices":[{"isCurrent":true,"device":{"deviceId":"a"}}]})", R},
    RuleCase{"overview.currentFirst", "{}", R"({"devices":[{"isCurrent":true},{"isCurrent":false}]})", R},
    RuleCase{"overview.currentFirst", "{}", R"({"devices":[]})", A},
    RuleCase{"overview.currentFirst", "{}", R"({})", E}));

INSTANTIATE_TEST_SUITE_P(CompatibilityReadinessReliability, RecordRules, ::testing::Values(
    RuleCase{"compatibility.reason", "{}", R"({"state":"updateRequired","reason":"x"})", A},
    RuleCase{"compatibility.reason", "{}", R"({"state":"supported","reason":"x"})", R},
    RuleCase{"readiness.reasons", "{}", R"({"state":"blocked","reasons":["x"]})", A},
    RuleCase{"readiness.reasons", "{}", R"({"state":"blocked","reasons":[]})", R},
    RuleCase{"readiness.reasons", "{}", R"({"state":"blocked","reasons":["x","y"]})", R},
    RuleCase{"readiness.reasons", "{}", R"({"state":"ready","reasons":["x"]})", R},
    RuleCase{"readiness.reasons", "{}", R"({"state":"ready","reasons":[]})", A},
    RuleCase{"readiness.reasons", "{}", R"({"state":"ready"})", E},
    RuleCase{"reliability.hotkeyKey", "{}", R"({"hotkeyStatus":"paused","hotkeyKey":"F5"})", R},
    RuleCase{"reliability.hotkeyKey", "{}", R"({"hotkeyStatus":"active"})", R},
    RuleCase{"reliability.hotkeyKey", "{}", R"({"hotkeyStatus":"noKey"})", A},
    RuleCase{"reliability.hotkeyKey", "{}", R"({"hotkeyStatus":"active","hotkeyKey":"F5"})", A},
    RuleCase{"reliability.hotkeyConflict", "{}", R"({"hotkeyStatus":"rejected","hotkeyConflict":{}})", A},
    RuleCase{"reliability.hotkeyConflict", "{}", R"({"hotkeyStatus":"active","hotkeyConflict":{}})", R},
    RuleCase{"reliability.hotkeyFailure", "{}", R"({"hotkeyStatus":"failed"})", R},
    RuleCase{"reliability.tapRecovered", "{}", R"({"tapDisruption":"x","tapRecovered":true})", A},
    RuleCase{"reliability.tapRecovered", "{}", R"({"tapRecovered":true})", R}));

}  // namespace
}  // namespace velunor::protocol::testing

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_test_support.hpp"
#include "velunor/client/preferences/app_override_input.hpp"
#include "velunor/client/preferences/preferences_patch.hpp"
#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/protocol/views/application.hpp"

namespace velunor::client::preferences {
namespace {

namespace generated = protocol::generated;
using error::ClientError;
using protocol::runtime::schema::canonical_bytes;

const ClientError kInvalid = ClientError::local(error::LocalFailure::invalidInput);

generated::Application mac(std::string_view bundle_id) {
  return *protocol::views::application::legacy_macos(protocol::runtime::NativeText::from_text(bundle_id));
}
generated::Application packaged() {
  return testing::decoded<generated::Application>(
      R"({"platform":"windows","kind":"packaged","packageFamilyName":"Contoso.Notes_1a2b3c4d5e6f7","applicationId":"App"})");
}
generated::AppPreference entry(generated::Application application) {
  return *generated::AppPreference::make(std::move(application), generated::AppStyle::formal, true);
}

PreferencesPatch with_apps(std::optional<std::vector<generated::AppPreference>> apps) {
  PreferencesPatch patch;
  patch.revision = 7;
  patch.default_style = generated::AppStyle::casual;
  patch.apps = std::move(apps);
  return patch;
}

TEST(PreferencesPatch, AbsentFieldsAreLeftOutAndEmptyAppsTravel) {
  const auto absent = with_apps(std::nullopt);
  EXPECT_EQ(canonical_bytes(*absent.legacy()), R"({"revision":7,"defaultStyle":"casual"})");
  EXPECT_EQ(canonical_bytes(*absent.platform()), R"({"revision":7,"changes":{"defaultStyle":"casual"}})");

  const auto empty = with_apps(std::vector<generated::AppPreference>{});
  EXPECT_EQ(canonical_bytes(*empty.legacy()), R"({"revision":7,"defaultStyle":"casual","apps":[]})");
  EXPECT_EQ(canonical_bytes(*empty.platform()), R"({"revision":7,"changes":{"defaultStyle":"casual","apps":[]}})");
}

TEST(PreferencesPatch, EveryFieldInItsPlace) {
  PreferencesPatch patch;
  patch.revision = 41;
  patch.locale = testing::decoded<generated::Locale>(R"("en-GB")");
  patch.writing_style = testing::decoded<generated::WritingStyle>(
      R"({"removeDisfluencies":true,"addPunctuation":false,"applySpokenCorrections":true,"tidyGrammar":false,)"
      R"("numbersAsDigits":true,"allowEmoji":false,"profanity":"soften"})");
  patch.default_style = generated::AppStyle::concise;
  patch.context_enabled = false;
  patch.apps = std::vector{entry(mac("com.apple.Terminal"))};
  patch.profession = testing::decoded<generated::Profession>(R"("vet")");
  patch.profession_word_list = true;

  const std::string style =
      R"({"removeDisfluencies":true,"addPunctuation":false,"applySpokenCorrections":true,"tidyGrammar":false,)"
      R"("numbersAsDigits":true,"allowEmoji":false,"profanity":"soften"})";
  EXPECT_EQ(
      canonical_bytes(*patch.legacy()),
      R"({"revision":41,"locale":"en-GB","writingStyle":)" + style +
          R"(,"defaultStyle":"concise","contextEnabled":false,"apps":[{"application":{"bundleId":"com.apple.Terminal"},)"
          R"("style":"formal","contextEnabled":true}],"profession":"vet","professionWordList":true})");
  EXPECT_EQ(canonical_bytes(*patch.platform()),
            R"({"revision":41,"changes":{"locale":"en-GB","writingStyle":)" + style +
                R"(,"defaultStyle":"concise","contextEnabled":false,"apps":[{"application":{"platform":"macos",)"
                R"("bundleId":"com.apple.Terminal"},"style":"formal","contextEnabled":true}],"profession":"vet",)"
                R"("professionWordList":true}})");
}

TEST(PreferencesPatch, OnlyThePlatformFormCarriesOtherPlatforms) {
  const auto patch = with_apps(std::vector{entry(mac("com.apple.Terminal")), entry(packaged())});
  EXPECT_EQ(patch.legacy(), std::unexpected(kInvalid));
  const auto platform = patch.platform();
  ASSERT_TRUE(platform) << platform.error();
  ASSERT_TRUE(platform->changes().apps());
  EXPECT_EQ(platform->changes().apps()->size(), 2U);
}

TEST(PreferencesPatch, TheRequestConstructorJudgesTheRevisionAndTheChange) {
  auto patch = with_apps(std::nullopt);
  patch.revision = 0;
  EXPECT_EQ(patch.legacy()->revision().value(), 0);
  EXPECT_EQ(patch.platform()->revision().value(), 0);
  patch.revision = -1;
  EXPECT_EQ(patch.legacy(), std::unexpected(kInvalid));
  EXPECT_EQ(patch.platform(), std::unexpected(kInvalid));

  // A legacy update must change at least one setting.
  PreferencesPatch nothing;
  nothing.revision = 3;
  EXPECT_EQ(nothing.legacy(), std::unexpected(kInvalid));
}

TEST(AppOverrideInput, ChecksTheApplicationAsItWillTravel) {
  for (const auto& application : {mac("com.apple.Terminal"), packaged(),
                                  testing::decoded<generated::Application>(
                                      R"({"platform":"ios","keyboardType":"emailAddress","returnKeyKind":"send"})")}) {
    const auto checked = AppOverrideInput::check(application);
    ASSERT_TRUE(checked) << application;
    EXPECT_EQ(*checked, application);
  }
}

TEST(AppOverrideInput, TellsWhichRefusalsAreTheOverrides) {
  using Refusal = std::optional<AppOverrideRefusal>;
  const auto validation = [](std::string_view field) {
    return R"({"_tag":"ValidationFailed","field":")" + std::string(field) + R"(","rule":"format"})";
  };
  struct Case {
    std::string body;
    Refusal expected;
  };
  const std::vector<Case> cases = {
      {R"({"_tag":"LimitExceeded","resource":"appOverrides","max":25})", AppOverrideRefusal::LimitReached},
      {R"({"_tag":"LimitExceeded","resource":"devices","max":5})", std::nullopt},
      {validation("intent.style"), AppOverrideRefusal::Invalid},
      {validation("command.style"), AppOverrideRefusal::Invalid},
      {validation("intent.application"), AppOverrideRefusal::Invalid},
      {validation("command.application"), AppOverrideRefusal::Invalid},
      {validation("intent.contextEnabled"), AppOverrideRefusal::Invalid},
      {validation("command.contextEnabled"), AppOverrideRefusal::Invalid},
      {validation("intent.application.bundleId"), AppOverrideRefusal::Invalid},
      {validation("command.application.packageFamilyName"), AppOverrideRefusal::Invalid},
      {validation("intent.styles"), std::nullopt},
      {validation("intent.applications"), std::nullopt},
      {validation("Intent.style"), std::nullopt},
      {validation("revision"), std::nullopt},
      {R"({"_tag":"NotFound","resource":"snippet"})", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppOverrideInput::refusal(testing::decoded<generated::ApiError>(c.body)), c.expected) << c.body;
  }
}

}  // namespace
}  // namespace velunor::client::preferences

#include <gtest/gtest.h>

#include <string>

#include "account_test_support.hpp"
#include "velunor/protocol/generated/account_overview.hpp"

namespace velunor::protocol::generated {
namespace {

using account_test::expect_explained;

TEST(AccountCapabilities, WritingTonePresetsIsTrueOrAbsent) {
  expect_explained<AccountCapabilities>({
      {R"({"preferenceIntents":true,"writingTonePresets":true})", "ok"},
      {R"({"preferenceIntents":false})", "ok"},
      {R"({"preferenceIntents":true,"writingTonePresets":false})", "InvalidType at writingTonePresets"},
      {R"({"preferenceIntents":true,"writingTonePresets":null})", "InvalidType at writingTonePresets"},
      {R"({"preferenceIntents":true,"writingTonePresets":"true"})", "InvalidType at writingTonePresets"},
      {R"({"preferenceIntents":true,"writingTonePresets":1})", "InvalidType at writingTonePresets"},
      {R"({"preferenceIntents":"true"})", "InvalidType at preferenceIntents"},
      {R"({"writingTonePresets":true})", "MissingKey at preferenceIntents"},
  });
  auto plain = wire_test::decoded<AccountCapabilities>(R"({"preferenceIntents":false})");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->writing_tone_presets());
  EXPECT_EQ(runtime::schema::canonical_bytes(*plain), R"({"preferenceIntents":false})");
  auto presets = wire_test::decoded<AccountCapabilities>(R"({"writingTonePresets":true,"preferenceIntents":true})");
  ASSERT_TRUE(presets);
  EXPECT_TRUE(presets->writing_tone_presets());
  EXPECT_EQ(runtime::schema::canonical_bytes(*presets), R"({"preferenceIntents":true,"writingTonePresets":true})");
  EXPECT_NE(*plain, *presets);
}

TEST(AccountActions, AreSinglePlainLiterals) {
  expect_explained<AccountDeviceAction>({{R"("revoke")", "ok"}, {R"("Revoke")", "InvalidType at (root)"},
                                         {"null", "InvalidType at (root)"}, {"{}", "InvalidType at (root)"}});
  expect_explained<AccountManagementAction>({{R"("deleteAccount")", "ok"},
                                             {R"("DeleteAccount")", "InvalidType at (root)"},
                                             {"1", "InvalidType at (root)"}});
}

}  // namespace
}  // namespace velunor::protocol::generated

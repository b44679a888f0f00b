#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "target_test_support.hpp"
#include "velunor/session/target/reliability_codes.hpp"

namespace velunor::session::testing {
namespace {

namespace generated = protocol::generated;
using target::ReliabilityTargetCodes;
using App = generated::ReliabilitySupportedApp;
using AppClass = generated::ReliabilityAppClass;
using Role = generated::ReliabilityTargetRole;

TEST(ReliabilityTargetCodes, ClassifyTheApplicationOnlyByAKnownMacBundleId) {
  struct Case {
    std::optional<std::string_view> bundle_id;
    ReliabilityTargetCodes codes;
  };
  const std::vector<Case> cases = {
      {"com.apple.notes", {App::notes, AppClass::document, Role::comboBox}},
      {"Com.Microsoft.VSCode", {App::vscode, AppClass::code, Role::comboBox}},
      {"com.example.unknown", {App::other, AppClass::other, Role::comboBox}},
      {"", {App::other, AppClass::other, Role::comboBox}},
      {std::nullopt, {App::other, AppClass::other, Role::comboBox}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReliabilityTargetCodes::of(c.bundle_id, Role::comboBox), c.codes) << c.bundle_id.value_or("(none)");
  }
}

TEST(ReliabilityTargetCodes, OfACapturedTargetKeepsItsRoleAndIgnoresAKeyboardFieldsBundleId) {
  const std::vector<std::pair<generated::TargetRole, Role>> roles = {
      {generated::TargetRole::textField, Role::textField},     {generated::TargetRole::textArea, Role::textArea},
      {generated::TargetRole::searchField, Role::searchField}, {generated::TargetRole::comboBox, Role::comboBox},
      {generated::TargetRole::webContent, Role::webContent},   {generated::TargetRole::other, Role::other},
  };
  for (const auto& [role, expected] : roles) {
    auto desktop = desktop_target("com.apple.mail");
    desktop.facts.role = role;
    EXPECT_EQ(ReliabilityTargetCodes::of(desktop), (ReliabilityTargetCodes{App::mail, AppClass::email, expected}))
        << role;
  }
  auto keyboard = keyboard_target(generated::IosKeyboardType::default_, generated::IosReturnKeyKind::send);
  keyboard.facts.bundle_id = "com.apple.mail";
  EXPECT_EQ(ReliabilityTargetCodes::of(keyboard),
            (ReliabilityTargetCodes{App::other, AppClass::other, Role::textField}));
}

}  // namespace
}  // namespace velunor::session::testing

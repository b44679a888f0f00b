#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelunorAgent/Simulated/Keys/session_input_activity.hpp"
#include "VelunorAgent/Simulated/System/simulated_key_backends.hpp"
#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Simulated/Accessibility/simulated_accessibility_tree.hpp"
#include "VelunorAgent/Preferences/local_preferences.hpp"
#include "VelunorAgent/Simulated/Accessibility/simulated_trust.hpp"
#include "VelunorAgent/Simulated/System/simulated_desktop_backends.hpp"
#include "VelunorAgent/System/desktop_backends.hpp"
#include "VelunorAgent/TargetCapture/accessibility_target_capture.hpp"
#include "VelunorAgent/Targets/practice_field.hpp"
#include "VelunorAgent/Workspace/application_activations.hpp"
#include "VelunorAgent/Workspace/running_applications.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
// The programs that include this desktop reach the binding's test tree from
// here, whatever their own include paths.
#include "../../VelunorCore/tests/held_ports.hpp"

namespace VelunorAgent::testing {

// This device's preferences, in memory.
class MemoryLocalPreferences final : public LocalPreferences {
 public:
  std::vector<HoldToTalkKey> keys;
  bool consent = true;
  bool preferClipboard = false;
  bool seen = false;
  bool completed = false;
  std::optional<MicrophoneInputID> input;
  bool fallback = true;
  BarPosition position = BarPosition::bottom;
  bool showsWords = true;
  bool hidesWhenIdle = false;
  bool sounds = false;
  bool diagnostics = true;

  std::vector<HoldToTalkKey> holdToTalkKeys() const override { return keys; }
  void setHoldToTalkKeys(std::vector<HoldToTalkKey> value) override { keys = std::move(value); }
  std::optional<HoldToTalkKey> holdToTalkKey() const override {
    return keys.empty() ? std::nullopt : std::optional(keys.front());
  }
  void setHoldToTalkKey(std::optional<HoldToTalkKey> key) override {
    if (!key) {
      if (!keys.empty()) keys.erase(keys.begin());
      return;
    }
    std::erase(keys, *key);
    keys.insert(keys.begin(), *key);
  }
  bool clipboardFallbackConsent() const override { return consent; }
  void setClipboardFallbackConsent(bool on) override { consent = on; }
  bool preferClipboardInsertion() const override { return preferClipboard; }
  void setPreferClipboardInsertion(bool on) override { preferClipboard = on; }
  bool privacySeen() const override { return seen; }
  void setPrivacySeen(bool on) override { seen = on; }
  bool setupCompleted() const override { return completed; }
  void setSetupCompleted(bool on) override { completed = on; }
  std::optional<MicrophoneInputID> microphoneInput() const override { return input; }
  void setMicrophoneInput(std::optional<MicrophoneInputID> value) override { input = std::move(value); }
  bool microphoneFallback() const override { return fallback; }
  void setMicrophoneFallback(bool on) override { fallback = on; }
  BarPosition barPosition() const override { return position; }
  void setBarPosition(BarPosition value) override { position = value; }
  bool barShowsWords() const override { return showsWords; }
  void setBarShowsWords(bool on) override { showsWords = on; }
  bool barHidesWhenIdle() const override { return hidesWhenIdle; }
  void setBarHidesWhenIdle(bool on) override { hidesWhenIdle = on; }
  bool dictationSounds() const override { return sounds; }
  void setDictationSounds(bool on) override { sounds = on; }
  bool reliabilityDiagnostics() const override { return diagnostics; }
  void setReliabilityDiagnostics(bool on) override { diagnostics = on; }
};

// Identifiers 00000000-0000-4000-8000-000000000001 and on, so that tests
// can name them.
inline TargetIdSource numberedTargetIds() {
  auto next = std::make_shared<int>(0);
  return [next] {
    char id[37];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", ++*next);
    return std::string(id);
  };
}

// The desktop the target capture works on: an editor with an ordinary and
// a search field, a browser with a field in its page, an editor whose
// window exposes no text attributes, a terminal, a login form with a
// password field, an application that stopped answering, and this
// application's own practice fields. The test's thread is the main thread;
// the core's calls run on it through the testing core.
class TargetDesktop : public ::testing::Test {
 protected:
  using Simulated = VelunorPlatform::Simulated::Element;
  using Application = VelunorPlatform::Simulated::Application;

  TargetDesktop()
      : editor_(world_.addApplication({"com.example.editor", "Editor", 501, {}})),
        editorWindow_(editor_.window("Document")),
        body_(editorWindow_.addTextField("body", u"Hello world")),
        search_(editorWindow_.addTextField("search", u"").subrole(VelunorPlatform::Simulated::Subrole::searchField)),
        button_(editorWindow_.add(VelunorPlatform::Simulated::Role::button).identifier("send")),
        browser_(world_.addApplication({"com.google.chrome", "Browser", 601, {}})),
        page_(browser_.window("Page")),
        address_(page_.add(VelunorPlatform::Simulated::Role::webArea).addTextField("address", u"example.org")),
        zed_(world_.addApplication({"dev.zed.zed", "Code", 701, {}})),
        zedWindow_(zed_.window("main.rs")),
        terminal_(world_.addApplication({"com.apple.Terminal", "Terminal", 801, {}})),
        shell_(
            terminal_.window("shell").addTextField("prompt", u"$ ").role(VelunorPlatform::Simulated::Role::textArea)),
        login_(world_.addApplication({"com.example.login", "Login", 901, {}})),
        loginWindow_(login_.window("Sign in")),
        password_(loginWindow_.addSecureField("password")),
        frozen_(world_.addApplication({"com.example.frozen", "Frozen", 1001, {}})),
        frozenField_(frozen_.window("Stuck").addTextField("stuck", u"...")),
        ownWindow_(world_.own().window("Setup")),
        practice_(ownWindow_.addTextField(std::string(PracticeField::identifier))),
        preview_(ownWindow_.addTextField(std::string(PracticeField::templatePreviewIdentifier))),
        plainOwn_(ownWindow_.addTextField("own.notes")) {
    queue_.poll();
    frozen_.answering(false);
    focusOn(body_);
  }

  ~TargetDesktop() override {
    capture_.reset();
    queue_.poll();
    // Every handle the core was given went back exactly once.
    using VelunorCore::testing::held;
    EXPECT_EQ(held<VelunorCore::ForeignTargetHandle>(), 0u);
    EXPECT_EQ(held<VelunorCore::AdmissionCapture>(), 0u);
    EXPECT_EQ(held<VelunorCore::ShapeRecheck>(), 0u);
    EXPECT_EQ(held<VelunorCore::ContextReads>(), 0u);
  }

  // The user clicks into the element: its application comes to the front
  // and the element takes focus.
  void focusOn(Simulated& element) {
    world_.user().focus(element.application());
    world_.user().click(element);
    queue_.poll();
  }
  // The number of the accessibility message the world answers next.
  std::uint64_t nextMessage() const { return world_.accessibilityMessages() + 1; }

  // The capture as the system builds it (with no presses read while the
  // desktop counts none); the policy allows what the table does not name.
  std::shared_ptr<AccessibilityTargetCapture> makeCapture() {
    AccessibilityTargetCapture::Parts parts;
    parts.trust = trust_;
    parts.tree = tree_;
    parts.apps = std::make_shared<WorkspaceRunningApplications>(world_.workspace(), queue_);
    parts.activations = activations_;
    parts.ownPid = world_.own().pid();
    if (countsInput_)
      parts.inputActivity = [this]() -> std::optional<InputActivityRevision> {
        if (!countersReadable_) return std::nullopt;
        return VelunorAgent::Simulated::inputActivityOf(world_.keyboard());
      };
    parts.preferClipboardInsertion = [this] {
      return preferences_->preferClipboardInsertion() && preferences_->clipboardFallbackConsent();
    };
    parts.allowOpaquePaste = [this] { return preferences_->clipboardFallbackConsent(); };
    parts.applicationPolicy = [this](std::string_view bundleId, const std::set<ApplicationPolicyOperation>& asked) {
      policyAsked_.push_back(asked);
      for (const auto operation : asked)
        if (refused_.contains({std::string(bundleId), operation})) return false;
      return true;
    };
    parts.ids = numberedTargetIds();
    parts.queue = &queue_;
    capture_ = std::make_shared<AccessibilityTargetCapture>(std::move(parts));
    return capture_;
  }

  // The backends over the simulated desktop; the world counts what each
  // asks (World::asked).
  DesktopBackends systemBackends() { return VelunorAgent::Simulated::desktopBackends(world_); }

  VelunorPlatform::MainQueue queue_;
  VelunorPlatform::Simulated::World world_{queue_};
  std::shared_ptr<AccessibilityPermission> trust_ = VelunorAgent::Simulated::accessibilityPermission(world_);
  std::shared_ptr<VelunorAgent::Simulated::SimulatedAccessibilityTree> tree_ =
      std::make_shared<VelunorAgent::Simulated::SimulatedAccessibilityTree>(world_);
  std::shared_ptr<WorkspaceActivations> activations_ = std::make_shared<WorkspaceActivations>(world_.workspace());
  std::shared_ptr<MemoryLocalPreferences> preferences_ = std::make_shared<MemoryLocalPreferences>();
  // Operations the policy refuses, by application.
  std::set<std::pair<std::string, ApplicationPolicyOperation>> refused_;
  std::vector<std::set<ApplicationPolicyOperation>> policyAsked_;
  bool countersReadable_ = true;
  bool countsInput_ = true;
  std::shared_ptr<AccessibilityTargetCapture> capture_;

  Application& editor_;
  Simulated& editorWindow_;
  Simulated& body_;
  Simulated& search_;
  Simulated& button_;
  Application& browser_;
  Simulated& page_;
  Simulated& address_;
  Application& zed_;
  Simulated& zedWindow_;
  Application& terminal_;
  Simulated& shell_;
  Application& login_;
  Simulated& loginWindow_;
  Simulated& password_;
  Application& frozen_;
  Simulated& frozenField_;
  Simulated& ownWindow_;
  Simulated& practice_;
  Simulated& preview_;
  Simulated& plainOwn_;
};

}  // namespace VelunorAgent::testing

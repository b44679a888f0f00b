#pragma once

#include <memory>
#include <optional>
#include <string>

#include "VelunorCore/generated/setup_screen.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

// The sign-in page of the setup window. The core runs the whole sign-in as
// sub-screens of one record; these views draw the record and send back the
// intents its controls carry, and the texts of the address and code fields.
namespace VelunorPresentation {

using VelunorPlatform::Views::Node;
class SetupSection;

// The sub-view of the record's sub-screen; a change of the notice's message
// to another present text is posted to `announcer` when there is one.
struct SignInView {
  std::shared_ptr<SetupSection> section;
  VelunorCore::SignInPage page;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Node body() const;
};

// The sign-in choices, wide and in the core's order, above the agreement
// and the privacy notice link.
struct WelcomeView {
  std::shared_ptr<SetupSection> section;
  VelunorCore::SignInPage page;
  Node body() const;
};

// The address field, which takes the caret when it appears and keeps
// showing what the user typed while the core's record catches up.
struct EmailEntryView {
  std::shared_ptr<SetupSection> section;
  VelunorCore::SignInPage page;
  Node body() const;
};

struct SignedOutView {
  std::shared_ptr<SetupSection> section;
  VelunorCore::SignInPage page;
  Node body() const;
};

// The page's notice card, when it has one.
struct SignInNotice {
  std::shared_ptr<SetupSection> section;
  VelunorCore::SignInPage page;
  Node body() const;
};

// The page's buttons, without step dots.
struct SignInFooter {
  std::shared_ptr<SetupSection> section;
  VelunorCore::SignInPage page;
  Node body() const;
};

struct EmailCodeView {
  std::shared_ptr<SetupSection> section;
  VelunorCore::SignInPage page;
  Node body() const;
};

// An invisible field under the digit boxes: every change of its text goes
// to the core as it is, and the boxes show the digits the core accepted.
struct CodeEntry {
  std::shared_ptr<SetupSection> section;
  VelunorCore::CodeField field;
  Node body() const;
};

// One box per digit of a complete code; the box that takes the next digit
// is marked, and none is when `next` is absent or past the last box.
struct CodeBoxes {
  std::string digits;
  int length = 0;
  std::optional<int> next;
  Node body() const;
};

struct EnrollingView {
  std::shared_ptr<SetupSection> section;
  VelunorCore::SignInPage page;
  Node body() const;
};

struct ApprovalView {
  std::shared_ptr<SetupSection> section;
  VelunorCore::SignInPage page;
  Node body() const;
};

}  // namespace VelunorPresentation

#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/protocol/generated/application_policy.hpp"
#include "velunor/protocol/generated/live_literals.hpp"
#include "velunor/protocol/generated/preference_values.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

// What a captured text field is and what it allows, as the shell reads it
// through accessibility. Plain values: the core decides from them.
namespace velunor::session::target {

// Whether the element announced a secure (password) subrole.
enum class SecureHint : std::uint8_t { secureSubrole, unclassified };

// What the field lets the system do with its text.
struct SupportedOperations {
  bool read_selection = false;
  bool read_surrounding_text = false;
  bool insert_at_caret = false;
  bool replace_selection = false;

  friend bool operator==(const SupportedOperations&, const SupportedOperations&) = default;
};

// Why neither a selected range nor the focused window can be targeted.
enum class AnchorGap : std::uint8_t {
  noSelectedRange,
  notARange,
  invalidRange,
  multipleRanges,
  notSettable,
  withheld,
};

// Where a dictation can apply in the field: a selected range in UTF-16
// units, only the focused window, or nowhere (with the reason).
class AnchorAvailability {
 public:
  enum class Kind : std::uint8_t { utf16Range, focusedWindow, unavailable };

  static constexpr AnchorAvailability utf16_range() noexcept { return AnchorAvailability(Kind::utf16Range, {}); }
  static constexpr AnchorAvailability focused_window() noexcept { return AnchorAvailability(Kind::focusedWindow, {}); }
  static constexpr AnchorAvailability unavailable(AnchorGap gap) noexcept {
    return AnchorAvailability(Kind::unavailable, gap);
  }

  constexpr Kind kind() const noexcept { return kind_; }
  // Present exactly for `unavailable`.
  constexpr std::optional<AnchorGap> gap() const noexcept { return gap_; }

  friend bool operator==(const AnchorAvailability&, const AnchorAvailability&) = default;

 private:
  constexpr AnchorAvailability(Kind kind, std::optional<AnchorGap> gap) noexcept : kind_(kind), gap_(gap) {}
  Kind kind_;
  std::optional<AnchorGap> gap_;
};

// The desktop keeps no text revision counter.
enum class RevisionAvailability : std::uint8_t { unavailable };

// Which accessibility attributes the element names and lets be set.
struct TextExposure {
  bool names_value = false;
  bool names_selected_text = false;
  bool names_string_for_range = false;
  bool value_settable = false;
  bool selected_text_settable = false;

  friend bool operator==(const TextExposure&, const TextExposure&) = default;
};

// How text can reach the field.
enum class InsertionRoute : std::uint8_t { direct, pasteOnly, clipboardEditor, none };

// The field a phone keyboard extension reports, by its keyboard and return key.
struct KeyboardContext {
  protocol::generated::IosKeyboardType keyboard_type = protocol::generated::IosKeyboardType::default_;
  protocol::generated::IosReturnKeyKind return_key_kind = protocol::generated::IosReturnKeyKind::default_;

  friend bool operator==(const KeyboardContext&, const KeyboardContext&) = default;
};

struct TargetFacts {
  // Bundle identifier of the application that owns the field.
  std::string bundle_id;
  protocol::generated::TargetRole role = protocol::generated::TargetRole::other;
  bool editable = false;
  SecureHint secure_hint = SecureHint::unclassified;
  SupportedOperations operations;
  AnchorAvailability anchor = AnchorAvailability::utf16_range();
  RevisionAvailability revision = RevisionAvailability::unavailable;
  TextExposure exposure;
  InsertionRoute insertion = InsertionRoute::none;
  // Present only for a field reported by the keyboard extension.
  std::optional<KeyboardContext> keyboard;

  // The key under which the application policy is looked up: the bundle id
  // as reported, or for a keyboard field the canonical key of its iOS
  // application (whose validation failure is returned).
  std::expected<std::string, protocol::runtime::DecodeError> policy_key() const;

  // What the application policy must allow before this field is written:
  // a paste route needs clipboardPaste, a direct one directInsert, and a
  // replacement replaceSelection first.
  std::vector<protocol::generated::ApplicationPolicyOperation> policy_requirements(bool replace) const;

  friend bool operator==(const TargetFacts&, const TargetFacts&) = default;
};

std::string_view name(SecureHint hint) noexcept;
std::string_view name(AnchorGap gap) noexcept;
std::string_view name(InsertionRoute route) noexcept;
std::ostream& operator<<(std::ostream& out, SecureHint hint);
std::ostream& operator<<(std::ostream& out, AnchorGap gap);
std::ostream& operator<<(std::ostream& out, InsertionRoute route);
std::ostream& operator<<(std::ostream& out, const AnchorAvailability& anchor);

}  // namespace velunor::session::target

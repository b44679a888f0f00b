#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velunor/protocol/generated/applications.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

// Keys, conversions and accessors of the two application identity unions:
// `PlatformApplication` of the platform contract and the legacy
// `Application`, which share their case layout (macOS, Windows packaged,
// Windows unpackaged, iOS).
//
// An application key is the canonical JSON text of an array of strings:
// ["macos", bundle id], ["windows", "packaged", package family name,
// application id], ["windows", "unpackaged", AppUserModelID] or
// ["ios", keyboard type, return-key kind]. The comparison key lower-cases the
// bundle id and the package family name (full Unicode mapping, root locale);
// the exact key keeps every text as stored. Unpaired surrogates become
// U+FFFD. Building a key never fails.
namespace velunor::protocol::views::application {

// The macOS key of a bundle id, lower-cased when asked.
std::string mac_key(std::u16string_view bundle_id, bool lowercase);
// The packaged Windows key; only the package family name is ever lower-cased.
std::string packaged_key(const generated::WindowsPackagedApplication& application, bool lowercase);
// The unpackaged Windows key; the AppUserModelID keeps its case.
std::string unpackaged_key(std::u16string_view app_user_model_id);
// The iOS key of the keyboard type and return-key kind literals.
std::string ios_key(const generated::IosApplication& application);

// The key of the identity's case: the comparison key when lowercase is set,
// else the exact key. Both unions give the same key for the same identity.
std::string key(const generated::PlatformApplication& application, bool lowercase);
std::string key(const generated::Application& application, bool lowercase);

std::string comparison_key(const generated::PlatformApplication& application);
std::string exact_key(const generated::PlatformApplication& application);
std::string comparison_key(const generated::Application& application);
std::string exact_key(const generated::Application& application);

// A validated macOS identity of the platform contract (no additional members).
std::expected<generated::PlatformApplication, runtime::DecodeError> macos(runtime::NativeText bundle_id);
// A validated macOS identity of the legacy contract.
std::expected<generated::Application, runtime::DecodeError> legacy_macos(runtime::NativeText bundle_id);

// The platform identity as a legacy one: a macOS application is rebuilt from
// its bundle id alone (its additional members are not carried over); the
// other records are copied whole.
std::expected<generated::Application, runtime::DecodeError> legacy(const generated::PlatformApplication& application);
// The legacy identity as a platform one: a macOS application is rebuilt with
// no additional members; the other records are copied whole.
std::expected<generated::PlatformApplication, runtime::DecodeError> selected(const generated::Application& application);

// The bundle id of a macOS identity, as stored (case kept); none otherwise.
std::optional<std::string> bundle_id(const generated::PlatformApplication& application);
std::optional<std::string> bundle_id(const generated::Application& application);

// The identifier of a settings row: the bundle id of a macOS application,
// else the exact key.
std::string row_identifier(const generated::Application& application);

// The text a person reads: the bundle id; "Windows packaged: " family name
// " · " application id; "Windows — " AppUserModelID; "iPhone keyboard: "
// keyboard type " · " return-key kind.
std::string display_identity(const generated::Application& application);

}  // namespace velunor::protocol::views::application

#include "velunor/protocol/views/application.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "velunor/protocol/runtime/unicode.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/value.hpp"

namespace velunor::protocol::views::application {
namespace {

using generated::Application;
using generated::ApplicationMacosPayload;
using generated::IosApplication;
using generated::MacApplication;
using generated::PlatformApplication;
using generated::WindowsPackagedApplication;
using generated::WindowsUnpackagedApplication;
using json::JsonValue;

// A key element: the units as text, unpaired surrogates made U+FFFD.
JsonValue element(std::u16string_view units) { return JsonValue::string(json::string_text(units)); }

std::u16string folded(std::u16string_view units, bool lowercase) {
  return lowercase ? runtime::unicode::lower_case(units) : std::u16string(units);
}

std::string key_text(json::JsonArray elements) {
  return json::canonical::serialize(JsonValue::array(std::move(elements)));
}

// The wire literal of a closed set value ("emailAddress").
template <class E>
std::string literal(const E& value) {
  return value.canonical_json().text().value_or(std::string());
}

// Both unions hold the same cases in the same order; only the macOS record
// differs, and both macOS records hold a bundle id.
template <class Union>
std::string union_key(const Union& application, bool lowercase) {
  return std::visit(
      [lowercase](const auto& member) {
        using Member = std::decay_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, WindowsPackagedApplication>) {
          return packaged_key(member, lowercase);
        } else if constexpr (std::is_same_v<Member, WindowsUnpackagedApplication>) {
          return unpackaged_key(member.app_user_model_id().units);
        } else if constexpr (std::is_same_v<Member, IosApplication>) {
          return ios_key(member);
        } else {
          return mac_key(member.bundle_id().units, lowercase);
        }
      },
      application.value());
}

template <class Union>
std::optional<std::string> union_bundle_id(const Union& application) {
  return std::visit(
      [](const auto& member) -> std::optional<std::string> {
        using Member = std::decay_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, MacApplication> || std::is_same_v<Member, ApplicationMacosPayload>) {
          return member.bundle_id().text();
        } else {
          return std::nullopt;
        }
      },
      application.value());
}

// The identity in the other union: the macOS record rebuilt from its bundle
// id by `make_mac`, the other records copied whole.
template <class To, class FromMac, class Union, class MakeMac>
std::expected<To, runtime::DecodeError> converted(const Union& application, MakeMac make_mac) {
  return std::visit(
      [&](const auto& member) -> std::expected<To, runtime::DecodeError> {
        if constexpr (std::is_same_v<std::decay_t<decltype(member)>, FromMac>) {
          return make_mac(member.bundle_id());
        } else {
          return To(member);
        }
      },
      application.value());
}

}  // namespace

std::string mac_key(std::u16string_view bundle_id, bool lowercase) {
  return key_text({JsonValue::string("macos"), element(folded(bundle_id, lowercase))});
}

std::string packaged_key(const WindowsPackagedApplication& application, bool lowercase) {
  return key_text({JsonValue::string("windows"), JsonValue::string("packaged"),
                   element(folded(application.package_family_name().units, lowercase)),
                   element(application.application_id().units)});
}

std::string unpackaged_key(std::u16string_view app_user_model_id) {
  return key_text({JsonValue::string("windows"), JsonValue::string("unpackaged"), element(app_user_model_id)});
}

std::string ios_key(const IosApplication& application) {
  return key_text({JsonValue::string("ios"), application.keyboard_type().canonical_json(),
                   application.return_key_kind().canonical_json()});
}

std::string key(const PlatformApplication& application, bool lowercase) { return union_key(application, lowercase); }
std::string key(const Application& application, bool lowercase) { return union_key(application, lowercase); }

std::string comparison_key(const PlatformApplication& application) { return key(application, true); }
std::string exact_key(const PlatformApplication& application) { return key(application, false); }
std::string comparison_key(const Application& application) { return key(application, true); }
std::string exact_key(const Application& application) { return key(application, false); }

std::expected<PlatformApplication, runtime::DecodeError> macos(runtime::NativeText bundle_id) {
  auto made = MacApplication::make(std::move(bundle_id), {});
  if (!made) return std::unexpected(std::move(made.error()));
  return PlatformApplication(std::move(*made));
}

std::expected<Application, runtime::DecodeError> legacy_macos(runtime::NativeText bundle_id) {
  auto made = ApplicationMacosPayload::make(std::move(bundle_id));
  if (!made) return std::unexpected(std::move(made.error()));
  return Application(std::move(*made));
}

std::expected<Application, runtime::DecodeError> legacy(const PlatformApplication& application) {
  return converted<Application, MacApplication>(application, &legacy_macos);
}

std::expected<PlatformApplication, runtime::DecodeError> selected(const Application& application) {
  return converted<PlatformApplication, ApplicationMacosPayload>(application, &macos);
}

std::optional<std::string> bundle_id(const PlatformApplication& application) { return union_bundle_id(application); }
std::optional<std::string> bundle_id(const Application& application) { return union_bundle_id(application); }

std::string row_identifier(const Application& application) {
  if (auto id = bundle_id(application)) return std::move(*id);
  return exact_key(application);
}

std::string display_identity(const Application& application) {
  return std::visit(
      [](const auto& member) -> std::string {
        using Member = std::decay_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, WindowsPackagedApplication>) {
          return "Windows packaged: " + member.package_family_name().text() + " \u00B7 " +
                 member.application_id().text();
        } else if constexpr (std::is_same_v<Member, WindowsUnpackagedApplication>) {
          return "Windows \u2014 " + member.app_user_model_id().text();
        } else if constexpr (std::is_same_v<Member, IosApplication>) {
          return "iPhone keyboard: " + literal(member.keyboard_type()) + " \u00B7 " + literal(member.return_key_kind());
        } else {
          return member.bundle_id().text();
        }
      },
      application.value());
}

}  // namespace velunor::protocol::views::application

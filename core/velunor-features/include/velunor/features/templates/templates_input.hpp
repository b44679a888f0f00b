#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/templates/templates_client.hpp"
#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/lists/list_messages.hpp"
#include "velunor/features/service/service_status.hpp"
#include "velunor/protocol/generated/preference_values.hpp"
#include "velunor/protocol/generated/template_example.hpp"
#include "velunor/protocol/generated/template_learning.hpp"
#include "velunor/protocol/generated/template_library.hpp"
#include "velunor/protocol/generated/templates.hpp"
#include "velunor/protocol/one_of.hpp"

// What happens to the templates pane (its inputs) and what it asks for (its
// effects and the calls it makes on the server). Every answer carries the
// generation, request, editor number or write id it was asked under. Debug
// forms never show an example text or a voice-try preview: they print
// "[REDACTED]".
namespace velunor::features::templates {

namespace wire = protocol::generated;
using client::error::ClientError;
using service::ServiceStatus;
using Template = wire::Template;
using TemplatesResponse = wire::TemplatesResponse;
// Why a save did not store the library: Outdated carries the library the
// server holds after a revision conflict, Failed the error.
using SaveFailure = client::templates::SaveError;

template <class T>
using Answer = std::expected<T, ClientError>;

// The user's profession as far as it is known: not known yet, none, or one.
struct ProfessionSlot {
  bool known = false;
  std::optional<wire::Profession> profession;

  static ProfessionSlot unknown() { return {}; }
  static ProfessionSlot of(std::optional<wire::Profession> profession) { return {true, profession}; }

  friend bool operator==(const ProfessionSlot&, const ProfessionSlot&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ProfessionSlot& slot);
};

// A notice of the list, or of the editor and example pages. Bundle ids are
// stored as given and shown by their application names.
struct TemplatesNotice {
  struct Status {
    ServiceStatus status = ServiceStatus::checking;
    friend bool operator==(const Status&, const Status&) = default;
  };
  struct TooManyRequests {
    friend bool operator==(const TooManyRequests&, const TooManyRequests&) = default;
  };
  struct Busy {
    friend bool operator==(const Busy&, const Busy&) = default;
  };
  struct SaveFailed {
    friend bool operator==(const SaveFailed&, const SaveFailed&) = default;
  };
  struct ChangedElsewhere {
    friend bool operator==(const ChangedElsewhere&, const ChangedElsewhere&) = default;
  };
  struct Full {
    std::int64_t count = 0;
    friend bool operator==(const Full&, const Full&) = default;
  };
  struct NameMissing {
    friend bool operator==(const NameMissing&, const NameMissing&) = default;
  };
  struct NameTooLong {
    friend bool operator==(const NameTooLong&, const NameTooLong&) = default;
  };
  struct NameTaken {
    std::string name;
    friend bool operator==(const NameTaken&, const NameTaken&) = default;
  };
  struct HeadingTooLong {
    friend bool operator==(const HeadingTooLong&, const HeadingTooLong&) = default;
  };
  struct LineTooLong {
    friend bool operator==(const LineTooLong&, const LineTooLong&) = default;
  };
  struct LayoutUnreadable {
    friend bool operator==(const LayoutUnreadable&, const LayoutUnreadable&) = default;
  };
  struct AppMoved {
    std::string bundle_id;
    std::string template_name;
    friend bool operator==(const AppMoved&, const AppMoved&) = default;
  };
  struct DeletedElsewhere {
    std::string template_name;
    friend bool operator==(const DeletedElsewhere&, const DeletedElsewhere&) = default;
  };
  struct AppUnsupported {
    std::string bundle_id;
    friend bool operator==(const AppUnsupported&, const AppUnsupported&) = default;
  };
  velunor::protocol::OneOf<Status, TooManyRequests, Busy, SaveFailed, ChangedElsewhere, Full, NameMissing, NameTooLong,
                           NameTaken, HeadingTooLong, LineTooLong, LayoutUnreadable, AppMoved, DeletedElsewhere,
                           AppUnsupported>
      value;

  // The five notices that the next successful edit clears.
  bool is_validation() const noexcept;
  template <class Case>
  bool is() const noexcept {
    return std::holds_alternative<Case>(value);
  }
  friend bool operator==(const TemplatesNotice&, const TemplatesNotice&) = default;
  friend std::ostream& operator<<(std::ostream& out, const TemplatesNotice& notice);
};

struct TemplatesCall {
  struct ReadLibrary {
    std::uint64_t generation = 0;
    friend bool operator==(const ReadLibrary&, const ReadLibrary&) = default;
  };
  struct Save {
    wire::TemplateLibrary library;
    std::uint64_t write = 0;
    friend bool operator==(const Save&, const Save&) = default;
  };
  // The user's example text.
  struct ReadExample {
    std::string text;
    std::uint64_t request = 0;
    friend bool operator==(const ReadExample&, const ReadExample&) = default;
  };
  struct ReadProfession {
    std::uint64_t request = 0;
    friend bool operator==(const ReadProfession&, const ReadProfession&) = default;
  };
  std::variant<ReadLibrary, Save, ReadExample, ReadProfession> value;
  friend bool operator==(const TemplatesCall&, const TemplatesCall&) = default;
};

struct TemplatesEffect {
  struct Call {
    TemplatesCall call;
    friend bool operator==(const Call&, const Call&) = default;
  };
  using CancelRead = lists::CancelRead;
  struct ChooseApp {
    std::uint64_t editor = 0;
    friend bool operator==(const ChooseApp&, const ChooseApp&) = default;
  };
  struct ResolveNames {
    std::vector<std::string> bundle_ids;
    friend bool operator==(const ResolveNames&, const ResolveNames&) = default;
  };
  using Navigate = lists::Navigate;
  using OpenAccountPage = lists::OpenAccountPage;
  // The template as the editor shows it, or none when there is nothing to
  // try.
  struct TryVoice {
    std::optional<wire::TemplateDraft> draft;
    friend bool operator==(const TryVoice&, const TryVoice&) = default;
  };
  velunor::protocol::OneOf<Call, CancelRead, ChooseApp, ResolveNames, Navigate, OpenAccountPage, TryVoice> value;
  friend bool operator==(const TemplatesEffect&, const TemplatesEffect&) = default;
};

// A new template's id with the layout the server read for it.
struct ExampleReading {
  wire::TemplateId id;
  wire::TemplateExampleReading reading;
  friend bool operator==(const ExampleReading&, const ExampleReading&) = default;
};

struct TemplatesInput {
  struct Intent {
    generated::TemplatesIntent intent;
  };
  using SignOut = lists::SignOut;
  struct LibraryRead {
    Answer<TemplatesResponse> result;
    std::uint64_t generation = 0;
  };
  struct SaveAnswered {
    std::expected<TemplatesResponse, SaveFailure> result;
    std::uint64_t write = 0;
  };
  struct ExampleRead {
    Answer<ExampleReading> result;
    std::uint64_t request = 0;
  };
  struct ProfessionRead {
    std::uint64_t request = 0;
    ProfessionSlot profession;
  };
  struct AppChosen {
    std::optional<std::string> bundle_id;
    std::uint64_t editor = 0;
  };
  struct NamesFound {
    std::vector<std::pair<std::string, std::string>> names;
  };
  velunor::protocol::OneOf<Intent, SignOut, LibraryRead, SaveAnswered, ExampleRead, ProfessionRead, AppChosen,
                           NamesFound>
      value;
};

std::ostream& operator<<(std::ostream& out, const generated::TemplatesIntent& intent);
std::ostream& operator<<(std::ostream& out, const TemplatesCall& call);
std::ostream& operator<<(std::ostream& out, const TemplatesEffect& effect);
std::ostream& operator<<(std::ostream& out, const TemplatesInput& input);

}  // namespace velunor::features::templates

#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "velunor/features/lists/list_editor.hpp"
#include "velunor/features/lists/list_model.hpp"
#include "velunor/features/service/service_status.hpp"
#include "velunor/features/snippets/snippets_input.hpp"
#include "velunor/protocol/one_of.hpp"

namespace velunor::features::snippets {

using service::ServiceStatus;

// The list last read, with the query it was read for.
struct SnippetsList {
  std::vector<Snippet> snippets;
  // The total the server reported.
  std::int64_t total = 0;
  std::optional<std::string> query;

  friend bool operator==(const SnippetsList&, const SnippetsList&) = default;
};

struct SnippetsShown {
  ServiceStatus status = ServiceStatus::checking;
  std::optional<SnippetsList> list;

  // What is shown after a read answered.
  static SnippetsShown decide(const Answer<SnippetListing>& result, const SnippetsShown& shown,
                              const std::optional<std::string>& query);

  friend bool operator==(const SnippetsShown&, const SnippetsShown&) = default;
};

// What the editor form is doing. The texts are triggers as the user or the
// server spelled them.
struct SnippetPhase {
  using Editing = lists::EditingPhase<SnippetRefusal>;
  using Saving = lists::SavingPhase;
  struct Duplicate {
    std::string trigger;
    friend bool operator==(const Duplicate&, const Duplicate&) = default;
  };
  struct InDictionary {
    std::string trigger;
    friend bool operator==(const InDictionary&, const InDictionary&) = default;
  };
  struct TemplateName {
    std::string trigger;
    friend bool operator==(const TemplateName&, const TemplateName&) = default;
  };
  using Full = lists::FullPhase;
  using Removed = lists::RemovedPhase;
  struct Unresolved {
    std::string trigger;
    friend bool operator==(const Unresolved&, const Unresolved&) = default;
  };
  using Failed = lists::FailedPhase;
  velunor::protocol::OneOf<Editing, Saving, Duplicate, InDictionary, TemplateName, Full, Removed, Unresolved, Failed>
      value;

  // Whether the user may type while the form is in this phase.
  bool allows_typing() const noexcept;
  template <class Case>
  bool is() const noexcept {
    return std::holds_alternative<Case>(value);
  }
  friend bool operator==(const SnippetPhase&, const SnippetPhase&) = default;
};

struct SnippetForm {
  std::string trigger;
  std::string expansion;
  // The texts when the form was opened or last saved.
  std::string opened_trigger;
  std::string opened_expansion;
  // The stored snippet being edited; none for a new snippet.
  std::optional<Snippet> snippet;
  SnippetPhase phase;

  // Whether either text differs from what was opened or saved, byte for byte.
  bool changed() const noexcept { return trigger != opened_trigger || expansion != opened_expansion; }

  friend bool operator==(const SnippetForm&, const SnippetForm&) = default;
};

struct SnippetDeletion {
  enum class Kind : std::uint8_t { Asking, Deleting, Failed };
  Kind kind = Kind::Asking;
  Snippet snippet;
  // Set for Failed.
  ServiceStatus status = ServiceStatus::failed;

  friend bool operator==(const SnippetDeletion&, const SnippetDeletion&) = default;
};

// Where to go once the discard question is answered.
struct FormTarget {
  enum class Kind : std::uint8_t { New, Edit, Close };
  Kind kind = Kind::New;
  // Set for Edit.
  std::optional<Snippet> snippet;

  friend bool operator==(const FormTarget&, const FormTarget&) = default;
};

enum class SnippetsWriteKind : std::uint8_t {
  Refused,
  DuplicateTrigger,
  TriggerInDictionary,
  TriggerIsTemplateName,
  Full,
  Missing,
  Unknown,
  Other,
};
using SnippetsWriteFailure = lists::WriteFailure<SnippetsWriteKind, SnippetRefusal>;

// The class of a failed create, update or delete.
SnippetsWriteFailure write_failure(const ClientError& error);

// The snippets pane's model: plain data and one reducer, which never blocks,
// performs no input or output and reads no clock. Only the pane's host task
// touches it.
class SnippetsModel : public lists::ListModel<SnippetsModel, SnippetsShown, SnippetsEffect, SnippetListing> {
 public:
  using Control = generated::SnippetsControl;
  using Intent = generated::SnippetsIntent;

  // `connected`: a snippets source exists; `account_page`: the account page
  // link is configured; `limit`: the page size of reads; `sheet`: the phone
  // layout, whose editor closes after a save.
  SnippetsModel(bool connected, bool account_page, std::uint64_t limit, bool sheet);

  // The only operation that changes the model; the effects in the order they
  // are to be started.
  std::vector<SnippetsEffect> reduce(SnippetsInput input);

  bool offered(const Intent& intent) const;
  std::optional<Snippet> listed_snippet(const std::string& id) const;
  std::vector<Control> controls() const;
  Control add_control() const;
  // The snippet's edit and delete controls, in that order.
  std::vector<Control> row_controls(const Snippet& snippet) const;
  std::vector<Control> editor_controls() const;
  std::vector<Control> discard_controls() const;
  std::vector<Control> deletion_controls() const;

  std::optional<SnippetForm> form;
  std::uint64_t form_id = 0;
  std::optional<SnippetDeletion> deletion;
  std::optional<FormTarget> pending_target;
  std::uint64_t form_counter = 0;
  bool offered_to_account = false;
  bool sheet = false;

 private:
  friend class lists::ListModel<SnippetsModel, SnippetsShown, SnippetsEffect, SnippetListing>;

  static SnippetsShown decided(const Answer<SnippetListing>& result, const SnippetsShown& shown,
                               const std::optional<std::string>& query);
  static std::int64_t total(const SnippetListing& listing) noexcept;
  static constexpr auto listed_items = &SnippetsList::snippets;
  static std::string id_of(const Snippet& snippet);
  void intent(Intent intent, Effects& out);
  void drop_held(ServiceStatus status, Effects& out);
  void open_form(std::optional<Snippet> snippet);
  void leave(FormTarget target);
  void left(FormTarget target);
  void saved(const Snippet& snippet);
  void typed(std::optional<std::string> trigger, std::optional<std::string> expansion);
  void set_phase(SnippetPhase phase);
  void search_changed(std::string text, Effects& out);
  void save(Effects& out);
  void check_again(Effects& out);
  void start_delete(Effects& out);

  void created(SnippetsInput::Created created, Effects& out);
  void updated(SnippetsInput::Updated updated, Effects& out);
  void looked_up(SnippetsInput::LookedUp looked_up, Effects& out);
  void deleted(SnippetsInput::Deleted deleted, Effects& out);
};

// The model's fields, with every text the user typed or stored redacted.
std::ostream& operator<<(std::ostream& out, const SnippetsModel& model);

}  // namespace velunor::features::snippets

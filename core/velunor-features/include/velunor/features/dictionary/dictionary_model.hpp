#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "velunor/client/dictionary/text_refusal.hpp"
#include "velunor/features/dictionary/dictionary_input.hpp"
#include "velunor/features/lists/list_editor.hpp"
#include "velunor/features/lists/list_model.hpp"
#include "velunor/features/service/service_status.hpp"
#include "velunor/protocol/one_of.hpp"

namespace velunor::features::dictionary {

using client::dictionary::TextRefusal;
using service::ServiceStatus;

// The list last read, with the query it was read for.
struct DictionaryList {
  // In the order the server returned them.
  std::vector<Entry> entries;
  // The number of matching entries the server reported.
  std::int64_t total = 0;
  std::optional<std::string> query;

  friend bool operator==(const DictionaryList&, const DictionaryList&) = default;
};

struct DictionaryShown {
  ServiceStatus status = ServiceStatus::checking;
  std::optional<DictionaryList> list;

  // What is shown after a read: `result` is none when a read starts.
  static DictionaryShown decide(bool connected, const Answer<DictionaryListing>* result, const DictionaryShown& shown,
                                const std::optional<std::string>& query);

  friend bool operator==(const DictionaryShown&, const DictionaryShown&) = default;
};

// What the add or edit sheet is doing.
struct DictionaryEditorPhase {
  using Editing = lists::EditingPhase<TextRefusal>;
  using Saving = lists::SavingPhase;
  // The stored spelling, when known.
  struct Duplicate {
    std::optional<std::string> phrase;
    friend bool operator==(const Duplicate&, const Duplicate&) = default;
  };
  struct SnippetTrigger {
    std::string phrase;
    friend bool operator==(const SnippetTrigger&, const SnippetTrigger&) = default;
  };
  using Full = lists::FullPhase;
  using Removed = lists::RemovedPhase;
  struct Unresolved {
    friend bool operator==(const Unresolved&, const Unresolved&) = default;
  };
  using Failed = lists::FailedPhase;
  velunor::protocol::OneOf<Editing, Saving, Duplicate, SnippetTrigger, Full, Removed, Unresolved, Failed> value;

  // Whether the user may type while the sheet is in this phase.
  bool allows_typing() const noexcept;
  template <class Case>
  bool is() const noexcept {
    return std::holds_alternative<Case>(value);
  }
  friend bool operator==(const DictionaryEditorPhase&, const DictionaryEditorPhase&) = default;
};

struct DictionaryEditor {
  // The phrase as typed in the sheet's field.
  std::string text;
  // The stored entry being re-spelled; none for a new word.
  std::optional<Entry> entry;
  DictionaryEditorPhase phase;
  std::uint64_t id = 0;
  // An add from this sheet ended with an unknown outcome.
  bool unresolved = false;

  friend bool operator==(const DictionaryEditor&, const DictionaryEditor&) = default;
};

struct DictionaryDeletion {
  enum class Kind : std::uint8_t { Asking, Deleting, Failed };
  Kind kind = Kind::Asking;
  Entry entry;
  // Set for Failed.
  ServiceStatus status = ServiceStatus::failed;

  friend bool operator==(const DictionaryDeletion&, const DictionaryDeletion&) = default;
};

enum class DictionaryWriteKind : std::uint8_t { Refused, Duplicate, SnippetTrigger, Full, Missing, Unknown, Other };
using DictionaryWriteFailure = lists::WriteFailure<DictionaryWriteKind, TextRefusal>;

// The class of a failed create, rename or delete.
DictionaryWriteFailure write_failure(const ClientError& error);

// The dictionary pane's model: plain data and one reducer, which never
// blocks, performs no input or output and reads no clock. Only the pane's
// host task touches it.
class DictionaryModel : public lists::ListModel<DictionaryModel, DictionaryShown, DictionaryEffect, DictionaryListing> {
 public:
  using Control = generated::DictionaryControl;
  using Intent = generated::DictionaryIntent;

  // `connected`: a dictionary source exists; `account_page`: the
  // manage-account link is configured; `limit`: the page size of reads.
  DictionaryModel(bool connected, bool account_page, std::uint64_t limit);

  // The only operation that changes the model; the effects in the order they
  // are to be started.
  std::vector<DictionaryEffect> reduce(DictionaryInput input);

  // Whether a control built now carries the intent and is enabled.
  bool offered(const Intent& intent) const;
  // The first shown entry whose id text equals `id`.
  std::optional<Entry> listed_entry(const std::string& id) const;
  // The status control of the list, at most one.
  std::vector<Control> controls() const;
  Control add_control() const;
  // The entry's edit and delete controls, in that order.
  std::vector<Control> row_controls(const Entry& entry) const;
  std::vector<Control> editor_controls() const;
  std::vector<Control> deletion_controls() const;

  std::optional<DictionaryEditor> editor;
  std::optional<DictionaryDeletion> deletion;
  std::uint64_t sheet_counter = 0;

 private:
  friend class lists::ListModel<DictionaryModel, DictionaryShown, DictionaryEffect, DictionaryListing>;

  static DictionaryShown decided(const Answer<DictionaryListing>& result, const DictionaryShown& shown,
                                 const std::optional<std::string>& query);
  static std::int64_t total(const DictionaryListing& listing) noexcept;
  static constexpr auto listed_items = &DictionaryList::entries;
  static std::string id_of(const Entry& entry);
  void intent(Intent intent, Effects& out);
  void drop_held(ServiceStatus status, Effects& out);
  void open_sheet(std::optional<Entry> entry);
  void set_phase(DictionaryEditorPhase phase);
  // A stored write closes the sheet.
  void saved(const Entry& entry);
  void search_changed(std::string text, Effects& out);
  void save(Effects& out);
  void check_again(Effects& out);
  void start_delete(Effects& out);

  void created(DictionaryInput::Created created, Effects& out);
  void renamed(DictionaryInput::Renamed renamed, Effects& out);
  void looked_up(DictionaryInput::LookedUp looked_up, Effects& out);
  void deleted(DictionaryInput::Deleted deleted, Effects& out);
};

// The model's fields, with every text the user typed or stored redacted.
std::ostream& operator<<(std::ostream& out, const DictionaryModel& model);

}  // namespace velunor::features::dictionary

#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

#include "velunor/features/templates/templates_draft.hpp"

// The pane's record of library writes: the one in flight, how its answer is
// taken, and a write whose outcome was unknown, checked against the next
// library read.
namespace velunor::features::templates {

struct WriteKind {
  struct Adopt {
    wire::StarterId starter;
    friend bool operator==(const Adopt&, const Adopt&) = default;
  };
  struct EditorSave {
    friend bool operator==(const EditorSave&, const EditorSave&) = default;
  };
  struct Delete {
    std::string template_id;
    friend bool operator==(const Delete&, const Delete&) = default;
  };
  struct Undo {
    std::string template_id;
    std::string bundle_id;
    friend bool operator==(const Undo&, const Undo&) = default;
  };
  std::variant<Adopt, EditorSave, Delete, Undo> value;

  template <class Case>
  const Case* as() const noexcept {
    return std::get_if<Case>(&value);
  }
  friend bool operator==(const WriteKind&, const WriteKind&) = default;
};

struct Write {
  // The editor whose draft an editor save stores.
  std::uint64_t editor = 0;
  // What an editor save stores; none for other writes.
  std::optional<Template> stored;
  WriteKind kind;
  std::uint64_t id = 0;
  friend bool operator==(const Write&, const Write&) = default;
};

struct SaveOutcome {
  struct Saved {
    TemplatesResponse response;
    bool close_editor = false;
    friend bool operator==(const Saved&, const Saved&) = default;
  };
  // The library changed elsewhere: what the server holds now.
  struct Outdated {
    TemplatesResponse response;
    friend bool operator==(const Outdated&, const Outdated&) = default;
  };
  struct Drop {
    ServiceStatus status = ServiceStatus::checking;
    friend bool operator==(const Drop&, const Drop&) = default;
  };
  struct Failed {
    TemplatesNotice notice;
    bool reread = false;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  std::variant<Saved, Outdated, Drop, Failed> value;
  friend bool operator==(const SaveOutcome&, const SaveOutcome&) = default;
};

class Saves {
 public:
  // What a settle decided: the write is not seen stored (or nothing was to
  // settle), it is stored, or it is stored exactly as the open editor holds
  // it, which may close.
  enum class Settled : std::uint8_t { Nothing = 0, Stored = 1, StoredAsEdited = 2 };

  // Records an editor save of `stored`, replacing any write in flight; the
  // write id to send with it.
  std::uint64_t start_editor(std::uint64_t editor, Template stored);
  // Records a write without template, keeping the editor number; its id.
  std::uint64_t start(WriteKind kind);
  std::optional<SaveOutcome> answer(std::uint64_t id, std::expected<TemplatesResponse, SaveFailure> result);
  // Makes every outstanding answer stale.
  void forget();
  Settled settle(const std::optional<ShownLibrary>& shown, const TemplatesPage& page);

  std::optional<Write> current;
  std::optional<Write> settling;
  std::uint64_t count = 0;

  friend bool operator==(const Saves&, const Saves&) = default;
};

std::ostream& operator<<(std::ostream& out, const Saves& saves);

}  // namespace velunor::features::templates

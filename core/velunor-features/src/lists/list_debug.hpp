#pragma once

// Helpers of the listing panes' debug forms: they show ids, generations,
// statuses and error codes, never what the user typed or stored.

#include <cstddef>
#include <optional>
#include <ostream>
#include <iterator>
#include <string>
#include <variant>

#include "velunor/protocol/cases.hpp"
#include "velunor/features/lists/list_messages.hpp"

namespace velunor::features::lists::debug {

inline constexpr const char* kRedacted = "[REDACTED]";

// Prints "[REDACTED]" for a present text and "None" for an absent one.
struct Secret {
  bool present;
};
inline std::ostream& operator<<(std::ostream& out, Secret secret) {
  return out << (secret.present ? kRedacted : "None");
}

inline Secret secret(const std::optional<std::string>& text) { return {text.has_value()}; }

// "Ok(" show(value) ")" or "Err(" error ")".
template <class T, class Show>
void answer(std::ostream& out, const Answer<T>& result, Show show) {
  if (result) {
    out << "Ok(";
    show(*result);
    out << ")";
  } else {
    out << "Err(" << result.error() << ")";
  }
}

// "Ok" or "Err(" error ")", for an answer that carries nothing.
inline void answer(std::ostream& out, const Answer<void>& result) {
  if (result) {
    out << "Ok";
  } else {
    out << "Err(" << result.error() << ")";
  }
}

// The names of the intents every listing pane's controls carry, first in
// each pane's intents and in this order.
inline constexpr const char* kControlIntents[] = {
    "tryAgain", "signIn",     "add",           "edit", "delete",      "save",         "cancel",
    "close",    "checkAgain", "confirmDelete", "keep", "deleteAgain", "manageAccount"};

template <class... Alternatives>
constexpr std::size_t case_count(const std::variant<Alternatives...>*) {
  return sizeof...(Alternatives);
}

// The intent's name, by its place: a control's intent, else the pane's
// `rest`, in order; with the id of the item it acts on. A text it carries
// prints "[REDACTED]".
template <class Intent, std::size_t N>
void intent(std::ostream& out, const Intent& intent, const char* const (&rest)[N]) {
  constexpr std::size_t shared = std::size(kControlIntents);
  static_assert(shared + N == case_count(static_cast<decltype(&intent.value)>(nullptr)), "every intent has a name");
  const std::size_t at = intent.value.index();
  out << (at < shared ? kControlIntents[at] : rest[at - shared]);
  std::visit(
      [&](const auto& i) {
        if constexpr (requires { i.id; }) {
          out << "(" << i.id << ")";
        } else if constexpr (requires { i.text; }) {
          out << "(" << kRedacted << ")";
        }
      },
      intent.value);
}

// A lookup's reason: a duplicate met by a create, an unknown outcome, or
// `update`, a duplicate met by the pane's update, which `update_name` names.
template <class Reason>
std::ostream& lookup_reason(std::ostream& out, Reason reason, Reason update, const char* update_name) {
  if (reason == Reason::DuplicateOnCreate) return out << "DuplicateOnCreate";
  if (reason == Reason::UnknownOutcome) return out << "UnknownOutcome";
  if (reason == update) return out << update_name;
  return out << "LookupReason(?)";
}

// "Call(" call ")" for the pane's own call, else the shared effect's form.
template <class Effect>
void effect(std::ostream& out, const Effect& effect) {
  std::visit(protocol::Cases{
                 [&](const typename Effect::Call& e) { out << "Call(" << e.call << ")"; },
                 [&](const auto& shared) { out << shared; },
             },
             effect.value);
}

// "Deleted { `noun`: " the item as `show` gives it ", result: " ... " }".
template <class Deleted, class Show>
void deleted(std::ostream& out, const Deleted& deleted, const char* noun, Show show) {
  const auto& [item, result] = deleted;
  out << "Deleted { " << noun << ": ";
  show(item);
  out << ", result: ";
  answer(out, result);
  out << " }";
}

// "Listed { ... }" with the listing's size and total, named by `noun`
// ("3 entries, total 7"); `sizes` gives both of a listing.
template <class Listing, class Sizes>
void listed(std::ostream& out, const Listed<Listing>& listed, const char* noun, Sizes sizes) {
  out << "Listed { query: " << secret(listed.query) << ", result: ";
  answer(out, listed.result, [&](const Listing& listing) {
    const auto [size, total] = sizes(listing);
    out << size << " " << noun << ", total " << total;
  });
  out << ", generation: " << listed.generation << " }";
}

// The fields every listing pane's model form starts with, after its name:
// the count, the search, the status and the size `size` gives of the list
// shown, labelled `noun`.
template <class Model, class Size>
void model_head(std::ostream& out, const char* name, const Model& model, const char* noun, Size size) {
  out << name << " { count: ";
  if (model.count) {
    out << *model.count;
  } else {
    out << "None";
  }
  out << ", search_text: " << kRedacted << ", query: " << secret(model.query) << ", status: " << model.shown.status
      << ", " << noun << ": ";
  if (model.shown.list) {
    out << size(*model.shown.list);
  } else {
    out << "None";
  }
}

// ", deletion: " with the deletion's step and `show` of its item, or None.
template <class Deletion, class Show>
void deletion(std::ostream& out, const std::optional<Deletion>& deletion, Show show) {
  out << ", deletion: ";
  if (deletion) {
    out << static_cast<int>(deletion->kind) << " ";
    show(*deletion);
  } else {
    out << "None";
  }
}

// The three generations of the model's reads.
template <class Model>
void generations(std::ostream& out, const Model& model) {
  out << ", read_generation: " << model.read_generation << ", search_generation: " << model.search_generation
      << ", count_generation: " << model.count_generation;
}

}  // namespace velunor::features::lists::debug

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velunor/features/lists/list_messages.hpp"
#include "velunor/features/service/service_status.hpp"

namespace velunor::features::lists {

using service::ServiceStatus;

// The part of a searchable list pane's model that every such pane has: the
// search, the list read with its query, and the count. `Pane` is the model
// built on it; it gives `drop_held(status, out)`, which forgets what the pane
// holds besides the reads (calling `drop_reads`), and, for an answered read,
// `static Shown decided(result, shown, query)` and `static std::int64_t
// total(listing)`. `Shown` has a status and an optional list; `Effect` is
// made from the shared effects and, as a call, from a ListCall or CountCall.
//
// For the steps of the editor and the deletion that every such pane takes
// alike, `Pane` also gives its `Intent` and `Control` types; `static constexpr
// listed_items`, the member of its list that holds the items, and `static
// std::string id_of(item)`; `deletion`, an optional step (Asking, Deleting or
// Failed) of deleting one item; the controls `controls()`, `add_control()`,
// `row_controls(item)`, `editor_controls()` and `deletion_controls()`; and the
// steps `intent(intent, out)`, `set_phase(phase)`, `saved(item)` (what a
// stored write leaves of the editor), `save(out)`, `check_again(out)`,
// `start_delete(out)` and `search_changed(text, out)`.
//
// The steps are defined in lists/list_model_steps.hpp.
template <class Pane, class Shown, class Effect, class Listing>
class ListModel {
 public:
  std::optional<std::int64_t> count;
  std::optional<std::uint64_t> search_delay;
  std::string search_text;
  Shown shown;
  std::optional<std::string> added;
  std::optional<std::string> query;
  // No read in flight, or the query of the read in flight.
  std::optional<std::optional<std::string>> in_flight;
  std::uint64_t limit = 0;
  std::uint64_t read_generation = 0;
  std::uint64_t search_generation = 0;
  std::uint64_t count_generation = 0;
  bool connected = false;
  bool account_page = false;
  bool search_too_long = false;
  bool reread = false;
  bool counting = false;

 protected:
  using Effects = std::vector<Effect>;

  ListModel(bool connected, bool account_page, std::uint64_t limit);

  void read(Effects& out);
  // Reads now, or once the read in flight has answered.
  void refresh(Effects& out);
  // Cancels the read and the search delay and shows `status` with no list.
  void drop_reads(ServiceStatus status, Effects& out);
  void window_closed(Effects& out);
  void appeared(Effects& out);
  // `text` as typed; `searched` the query it gives (none: everything), or
  // the refusal of a text too long.
  template <class Searched>
  void search_for(std::string text, const Searched& searched, Effects& out);
  void search_settled(SearchSettled settled, Effects& out);
  void counted(Effects& out);
  void listed(Listed<Listing> listed, Effects& out);
  void count_read(CountRead read, Effects& out);
  // A write's or a lookup's failure: one that drops what the pane holds
  // drops it; `show` shows any other where the user acted.
  template <class Show>
  void failed(ServiceStatus status, Effects& out, Show show);

  // The first shown item whose id is `id`.
  auto listed_item(const std::string& id) const;
  // Marks `item`, just created, as added and shows it in the list.
  template <class Item>
  void added_item(const Item& item, Effects& out);
  // Shows `item`, just updated, in place of the listed item with its id.
  template <class Item>
  void updated_item(const Item& item, Effects& out);
  // The controls that could carry `intent`, for the intents whose controls
  // every pane builds alike; none for any other.
  template <class I>
  auto shared_candidates(const I& intent) const;
  // Takes the step of an intent every pane takes alike; a pane's own intents
  // are the pane's to handle before they come here.
  template <class I>
  void shared_intent(I& intent, Effects& out);
  // Takes the step of an input every pane takes alike.
  template <class In>
  void shared_input(In& input, Effects& out);
  // Shows the answer to a create (`update` false) or an update: the item
  // stored, or a failure, as `classify` classes it, of the kinds every pane
  // shows alike. The failure of the pane's own kinds, which the pane shows.
  template <class Phase, class Item, class Classify>
  auto write_answered(const Answer<Item>& result, Classify classify, bool update, Effects& out)
      -> std::optional<decltype(classify(result.error()))>;
  // The answer to the deletion under way: the item goes from the list (and
  // `gone` takes what else the pane shows of it), or the deletion fails as
  // `classify` classes the failure of a write.
  template <class Deleted, class Classify, class Gone>
  void deletion_answered(const Deleted& deleted, Classify classify, Effects& out, Gone gone);

 private:
  Pane& pane() { return static_cast<Pane&>(*this); }
  const Pane& pane() const { return static_cast<const Pane&>(*this); }
};

}  // namespace velunor::features::lists

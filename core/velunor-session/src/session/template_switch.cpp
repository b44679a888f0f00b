#include "velunor/session/session/template_switch.hpp"

// GCC 12 mistakes the coroutine frames' sized delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>
#include <array>
#include <limits>

#include "velunor/protocol/text/utf8_scalars.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/protocol/text/utf16.hpp"
#include "velunor/session/execution/lease.hpp"
#include "velunor/session/session/recovery.hpp"
#include "velunor/session/target/ascii_case.hpp"

namespace velunor::session::template_switch {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using protocol::runtime::NativeText;

namespace {

// The bytes of the leading and trailing white space of a text.
std::pair<std::size_t, std::size_t> white_space_ends(const std::vector<char32_t>& scalars) {
  std::size_t lead = 0;
  while (lead < scalars.size() && protocol::text::utf8_scalars::is_whitespace(scalars[lead])) ++lead;
  std::size_t trail = scalars.size();
  while (trail > lead && protocol::text::utf8_scalars::is_whitespace(scalars[trail - 1])) --trail;
  return {lead, trail};
}

std::string scalars_between(const std::vector<char32_t>& scalars, std::size_t from, std::size_t to) {
  return protocol::text::utf8_scalars::encode(std::vector<char32_t>(scalars.begin() + static_cast<std::ptrdiff_t>(from),
                                                                    scalars.begin() + static_cast<std::ptrdiff_t>(to)));
}

std::string trimmed(std::string_view text) {
  const auto scalars = protocol::text::utf8_scalars::decode(text);
  const auto [lead, trail] = white_space_ends(scalars);
  return scalars_between(scalars, lead, trail);
}

bool has_template(const generated::TemplateLibrary& library, std::string_view template_id) {
  return std::ranges::any_of(library.templates(),
                             [&](const generated::Template& t) { return t.template_id().text() == template_id; });
}

bool same_pair(const generated::TemplateId& id, const NativeText& application, std::string_view template_id,
               std::string_view wanted) {
  return id.text() == template_id && equal_ignoring_ascii_case(application.text(), wanted);
}

std::optional<generated::TemplateLibrary> rebuilt(const generated::TemplateLibrary& library,
                                                  std::vector<generated::LearnedRule> learned,
                                                  std::vector<generated::SwitchCount> switches) {
  auto made = generated::TemplateLibrary::make(library.revision(), library.templates(), std::move(learned),
                                               std::move(switches));
  if (!made) return std::nullopt;
  return std::move(*made);
}

bool current(const std::shared_ptr<const std::atomic<std::uint64_t>>& epoch, std::uint64_t write_epoch) {
  return epoch->load() == write_epoch;
}

}  // namespace

std::optional<std::string> template_alternative(const Published& published,
                                                const client::policy::ApplicationPolicyAccess* access) {
  if (published.executing || !published.template_held) return std::nullopt;
  const TemplateHeld& held = *published.template_held;
  if (access != nullptr) {
    const auto key = held.target.target().facts.policy_key();
    const std::array<generated::ApplicationPolicyOperation, 1> paste = {
        generated::ApplicationPolicyOperation::clipboardPaste};
    if (!key || !access->allows(protocol::text::utf16_from_utf8(*key), paste)) return std::nullopt;
  }
  return trimmed(held.alternative);
}

std::string respaced(std::string_view heard, std::string_view written) {
  const auto scalars = protocol::text::utf8_scalars::decode(written);
  const auto [lead, trail] = white_space_ends(scalars);
  return scalars_between(scalars, 0, lead) + trimmed(heard) + scalars_between(scalars, trail, scalars.size());
}

bool learns_from(generated::TemplateHow how, generated::TemplateInserted before, const TemplateHeld& held) {
  return how == generated::TemplateHow::automatic && before == generated::TemplateInserted::formatted &&
         held.outcome.template_id().text() != execution::template_preview_id;
}

std::optional<std::pair<generated::TemplateLibrary, bool>> count_switch_off(const generated::TemplateLibrary& library,
                                                                            std::string_view template_id,
                                                                            std::string_view application) {
  if (!has_template(library, template_id)) return std::nullopt;
  std::vector<generated::SwitchCount> switches = library.switches();
  const auto found = std::ranges::find_if(switches, [&](const generated::SwitchCount& count) {
    return same_pair(count.template_id(), count.application(), template_id, application);
  });
  bool ask = false;
  if (found != switches.end()) {
    const std::int64_t grown =
        found->count() == std::numeric_limits<std::int64_t>::max() ? found->count() : found->count() + 1;
    const std::int64_t count = std::min(grown, ask_at);
    ask = count == ask_at && !found->asked();
    auto entry = generated::SwitchCount::make(found->template_id(), found->application(), count, found->asked());
    if (!entry) return std::nullopt;
    *found = std::move(*entry);
  } else {
    if (switches.size() >= max_switch_counts) return std::nullopt;
    auto id = generated::TemplateId::make(NativeText::from_text(template_id));
    if (!id) return std::nullopt;
    auto entry = generated::SwitchCount::make(std::move(*id), NativeText::from_text(application), 1, false);
    if (!entry) return std::nullopt;
    switches.push_back(std::move(*entry));
  }
  auto changed = rebuilt(library, library.learned(), std::move(switches));
  if (!changed) return std::nullopt;
  return std::pair{std::move(*changed), ask};
}

std::optional<generated::TemplateLibrary> mark_asked(const generated::TemplateLibrary& library,
                                                     std::string_view template_id, std::string_view application) {
  std::vector<generated::SwitchCount> switches = library.switches();
  const auto found = std::ranges::find_if(switches, [&](const generated::SwitchCount& count) {
    return same_pair(count.template_id(), count.application(), template_id, application);
  });
  if (found == switches.end() || found->asked()) return std::nullopt;
  auto entry = generated::SwitchCount::make(found->template_id(), found->application(), found->count(), true);
  if (!entry) return std::nullopt;
  *found = std::move(*entry);
  return rebuilt(library, library.learned(), std::move(switches));
}

std::optional<generated::TemplateLibrary> learn_rule(const generated::TemplateLibrary& library,
                                                     std::string_view template_id, std::string_view application,
                                                     const generated::IsoDate& learned_on) {
  if (!has_template(library, template_id) || library.learned().size() >= max_learned_rules) return std::nullopt;
  if (std::ranges::any_of(library.learned(), [&](const generated::LearnedRule& rule) {
        return same_pair(rule.template_id(), rule.application(), template_id, application);
      })) {
    return std::nullopt;
  }
  auto id = generated::TemplateId::make(NativeText::from_text(template_id));
  if (!id) return std::nullopt;
  auto rule = generated::LearnedRule::make(std::move(*id), NativeText::from_text(application), learned_on);
  if (!rule) return std::nullopt;
  std::vector<generated::LearnedRule> learned = library.learned();
  learned.push_back(std::move(*rule));
  return rebuilt(library, std::move(learned), library.switches());
}

LibraryChange change_of(const LearningWrite& write) {
  using Changed = std::optional<std::pair<generated::TemplateLibrary, bool>>;
  auto without_value = [](std::optional<generated::TemplateLibrary> library) -> Changed {
    if (!library) return std::nullopt;
    return std::pair{std::move(*library), false};
  };
  return std::visit(
      [&](const auto& w) -> LibraryChange {
        using W = std::decay_t<decltype(w)>;
        if constexpr (std::is_same_v<W, LearningWrite::SwitchedOff>) {
          return [w](const generated::TemplateLibrary& library) {
            return count_switch_off(library, w.template_id, w.application);
          };
        } else if constexpr (std::is_same_v<W, LearningWrite::Asked>) {
          return [w, without_value](const generated::TemplateLibrary& library) {
            return without_value(mark_asked(library, w.template_id, w.application));
          };
        } else {
          return [w, without_value](const generated::TemplateLibrary& library) {
            return without_value(learn_rule(library, w.template_id, w.application, w.learned_on));
          };
        }
      },
      write.value);
}

asio::awaitable<std::optional<bool>> change_library(std::shared_ptr<ports::TemplateLibraryStore> store,
                                                    std::shared_ptr<const std::atomic<std::uint64_t>> epoch,
                                                    std::uint64_t write_epoch, LibraryChange change) {
  if (!current(epoch, write_epoch)) co_return std::nullopt;
  auto reading = store->library();
  auto read = co_await std::move(reading);
  if (!read) co_return std::nullopt;
  auto changed = change(read->library());
  if (!changed) co_return std::nullopt;
  if (changed->first == read->library()) co_return changed->second;
  if (!current(epoch, write_epoch)) co_return std::nullopt;
  auto saving = store->save(std::move(changed->first));
  auto saved = co_await std::move(saving);
  if (saved) co_return changed->second;
  const auto* outdated = saved.error().as<client::templates::SaveError::Outdated>();
  if (outdated == nullptr) co_return std::nullopt;
  // Another save came first: the change once more, on what the server holds.
  const generated::TemplateLibrary server_library = outdated->current.library();
  auto again = change(server_library);
  if (!again) co_return std::nullopt;
  if (again->first == server_library) co_return again->second;
  if (!current(epoch, write_epoch)) co_return std::nullopt;
  auto resaving = store->save(std::move(again->first));
  auto resaved = co_await std::move(resaving);
  if (!resaved) co_return std::nullopt;
  co_return again->second;
}

asio::awaitable<void> learning_writes(std::shared_ptr<ports::TemplateLibraryStore> store, Poster poster,
                                      std::shared_ptr<const std::atomic<std::uint64_t>> epoch, LearningQueue queue) {
  for (;;) {
    auto next = co_await queue.receive();
    if (!next) co_return;
    const std::uint64_t write_epoch = next->first;
    const LearningWrite write = std::move(next->second);
    auto changing = change_library(store, epoch, write_epoch, change_of(write));
    const auto value = co_await std::move(changing);
    if (const auto* off = std::get_if<LearningWrite::SwitchedOff>(&write.value)) {
      if (value && *value && current(epoch, write_epoch)) {
        (void)poster.post(Command{Command::LearningAsked{off->hold_number}});
      }
    }
  }
}

}  // namespace velunor::session::template_switch

#pragma once

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "velunor/async/mpsc.hpp"
#include "velunor/client/policy/application_policy_access.hpp"
#include "velunor/protocol/generated/identity.hpp"
#include "velunor/protocol/generated/template_library.hpp"
#include "velunor/session/ports/template_library_store.hpp"
#include "velunor/session/session/command.hpp"
#include "velunor/session/session/shared.hpp"
#include "velunor/session/session/template_held.hpp"
#include "velunor/session/target/context_preferences.hpp"

// Switching what the last dictation wrote, and learning from the user's
// switches which templates not to apply in which application.
namespace velunor::session {

// One switch, carried by the switch task to the shell's inserter.
struct SwitchRequest {
  SwitchKind kind = SwitchKind::templateSwitch;
  std::uint64_t hold_number = 0;
  target::ClearedTarget target;
  // The text that must still be in the field.
  std::string expected;
  std::string replacement;
  // None: the preferences allow no context for the target, so nothing is
  // written.
  std::optional<target::ContextGrant> grant;
};

// A change to the template library, made by the learning task.
struct LearningWrite {
  // Count one switch-off of an automatic template in the application.
  struct SwitchedOff {
    std::string template_id;
    std::string application;
    std::uint64_t hold_number = 0;
    friend bool operator==(const SwitchedOff&, const SwitchedOff&) = default;
  };
  // The user was asked whether to stop applying it there.
  struct Asked {
    std::string template_id;
    std::string application;
    friend bool operator==(const Asked&, const Asked&) = default;
  };
  // The user said yes: a learned rule.
  struct Learned {
    std::string template_id;
    std::string application;
    protocol::generated::IsoDate learned_on;
    friend bool operator==(const Learned&, const Learned&) = default;
  };
  std::variant<SwitchedOff, Asked, Learned> value;

  friend bool operator==(const LearningWrite&, const LearningWrite&) = default;
};

namespace template_switch {

// At most this many switch counters and learned rules are kept.
inline constexpr std::size_t max_switch_counts = 200;
inline constexpr std::size_t max_learned_rules = 50;
// The count at which the question is asked; it never grows past it.
inline constexpr std::int64_t ask_at = 3;

// The other version, trimmed, for copying: none while a write executes,
// without a record, or when the policy does not allow pasting into its
// application.
std::optional<std::string> template_alternative(const Published& published,
                                                const client::policy::ApplicationPolicyAccess* access);

// The heard text in place of what was written, keeping the written text's
// leading and trailing white space.
std::string respaced(std::string_view heard, std::string_view written);

// Whether a switch away from `before` counts: an automatic template switched
// off (formatted to plain), unless it is the editor's preview.
bool learns_from(protocol::generated::TemplateHow how, protocol::generated::TemplateInserted before,
                 const TemplateHeld& held);

// The library with one more switch-off counted for the template in the
// application (ASCII case aside), and whether that reached the question.
std::optional<std::pair<protocol::generated::TemplateLibrary, bool>> count_switch_off(
    const protocol::generated::TemplateLibrary& library, std::string_view template_id, std::string_view application);
// The library with the pair's question marked asked.
std::optional<protocol::generated::TemplateLibrary> mark_asked(const protocol::generated::TemplateLibrary& library,
                                                               std::string_view template_id,
                                                               std::string_view application);
// The library with a rule not to apply the template in the application.
std::optional<protocol::generated::TemplateLibrary> learn_rule(const protocol::generated::TemplateLibrary& library,
                                                               std::string_view template_id,
                                                               std::string_view application,
                                                               const protocol::generated::IsoDate& learned_on);

// A change of the library with its value (the ask flag of a count, false
// otherwise); none when the change does not apply.
using LibraryChange = std::function<std::optional<std::pair<protocol::generated::TemplateLibrary, bool>>(
    const protocol::generated::TemplateLibrary&)>;
// The change of one learning write.
LibraryChange change_of(const LearningWrite& write);

// Reads the library, applies the change and saves it when it changed; a save
// refused because the library moved on is tried once more on the server's
// library. None when it gave up: on any failure, or once the epoch is no
// longer the write's.
boost::asio::awaitable<std::optional<bool>> change_library(std::shared_ptr<ports::TemplateLibraryStore> store,
                                                           std::shared_ptr<const std::atomic<std::uint64_t>> epoch,
                                                           std::uint64_t write_epoch, LibraryChange change);

using LearningQueue = async::mpsc::Receiver<std::pair<std::uint64_t, LearningWrite>>;

// The learning task: one write at a time, in arrival order, until the queue
// closes; a count that reaches the question posts it to the loop.
boost::asio::awaitable<void> learning_writes(std::shared_ptr<ports::TemplateLibraryStore> store, Poster poster,
                                             std::shared_ptr<const std::atomic<std::uint64_t>> epoch,
                                             LearningQueue queue);

}  // namespace template_switch

}  // namespace velunor::session

#include "velunor/features/context/hold_key.hpp"

#include <utility>

#include "velunor/protocol/copy/vocabulary.hpp"

namespace velunor::features::context {

namespace {

// Each key's name with its modifier's label left to the vocabulary, so it
// reads as the keyboard in use labels it.
constexpr std::array<std::string_view, hold_key_count> display_forms = {"{fn}",
                                                                        "right {command}",
                                                                        "{option} space",
                                                                        "right {option}",
                                                                        "right {control}",
                                                                        "{control} space",
                                                                        "{shift} space",
                                                                        "left {command}",
                                                                        "left {option}",
                                                                        "left {control}",
                                                                        "left {shift}",
                                                                        "right {shift}",
                                                                        "F1",
                                                                        "F2",
                                                                        "F3",
                                                                        "F4",
                                                                        "F5",
                                                                        "F6",
                                                                        "F7",
                                                                        "F8",
                                                                        "F9",
                                                                        "F10",
                                                                        "F11",
                                                                        "F12",
                                                                        "F13",
                                                                        "F14",
                                                                        "F15",
                                                                        "F16",
                                                                        "F17",
                                                                        "F18",
                                                                        "F19",
                                                                        "F20"};

using Names = std::array<std::string, hold_key_count>;

Names names_in(const protocol::copy::Words& words) {
  Names names;
  for (std::size_t index = 0; index < hold_key_count; ++index) {
    names[index] = protocol::copy::worded(display_forms[index], words);
    // A key the system never hears keeps its own name, though no text offers it.
    if (names[index].empty()) names[index] = "fn";
  }
  return names;
}

// The names in every vocabulary, made once: a name is a view into them.
const Names& names() {
  using protocol::copy::Vocabulary;
  static const std::array<Names, 9> all{names_in(protocol::copy::words(Vocabulary::mac)),
                                        names_in(protocol::copy::words(Vocabulary::gnome)),
                                        names_in(protocol::copy::words(Vocabulary::kde)),
                                        names_in(protocol::copy::words(Vocabulary::xdgDesktop)),
                                        names_in(protocol::copy::words(Vocabulary::gnomeWithoutGlobalKeys)),
                                        names_in(protocol::copy::words(Vocabulary::xdgDesktopWithoutGlobalKeys)),
                                        names_in(protocol::copy::words(Vocabulary::kdeGlobalShortcuts)),
                                        names_in(protocol::copy::words(Vocabulary::gnomeGlobalShortcuts)),
                                        names_in(protocol::copy::words(Vocabulary::xdgDesktopGlobalShortcuts))};
  return all[static_cast<std::size_t>(protocol::copy::vocabulary())];
}

template <std::size_t... I>
constexpr std::array<HoldKey, hold_key_count> make_keys(std::index_sequence<I...>) {
  return {HoldKey(static_cast<HoldKey::Case>(I))...};
}

constexpr std::array<HoldKey, hold_key_count> all_keys = make_keys(std::make_index_sequence<hold_key_count>{});

}  // namespace

const std::array<HoldKey, hold_key_count>& hold_keys() noexcept { return all_keys; }

std::optional<HoldKey> from_raw(std::string_view stored) noexcept {
  for (const HoldKey key : all_keys) {
    if (key.literal() == stored) return key;
  }
  return std::nullopt;
}

std::string_view stored_name(HoldKey key) noexcept { return key.literal(); }

std::vector<std::string> stored_names(std::span<const HoldKey> keys) {
  std::vector<std::string> names;
  names.reserve(keys.size());
  for (const HoldKey key : keys) names.emplace_back(stored_name(key));
  return names;
}

std::string_view name(HoldKey key) noexcept { return names()[key.value()]; }

std::span<const HoldKey> preset_keys() noexcept {
  static constexpr std::array<HoldKey, 3> heard{HoldKey(HoldKey::fn), HoldKey(HoldKey::rightCommand),
                                                HoldKey(HoldKey::optionSpace)};
  static constexpr std::array<HoldKey, 3> pc{HoldKey(HoldKey::rightControl), HoldKey(HoldKey::rightOption),
                                             HoldKey(HoldKey::rightCommand)};
  // Where a talk key is a desktop shortcut, keys held with another.
  static constexpr std::array<HoldKey, 3> shortcuts{HoldKey(HoldKey::controlSpace), HoldKey(HoldKey::optionSpace),
                                                    HoldKey(HoldKey::f8)};
  if (!protocol::copy::words().lone_modifiers_heard) return shortcuts;
  if (protocol::copy::words().fn.empty()) return pc;
  return heard;
}

HoldKey default_hold_key() noexcept { return preset_keys().front(); }

bool talk_keys_heard() noexcept { return protocol::copy::words().no_global_keys.empty(); }

std::vector<std::string> caps(HoldKey key) {
  switch (key.value()) {
    case HoldKey::optionSpace:
      return {std::string(protocol::copy::words().option), "space"};
    case HoldKey::controlSpace:
      return {std::string(protocol::copy::words().control), "space"};
    case HoldKey::shiftSpace:
      return {std::string(protocol::copy::words().shift), "space"};
    default:
      return {std::string(name(key))};
  }
}

}  // namespace velunor::features::context

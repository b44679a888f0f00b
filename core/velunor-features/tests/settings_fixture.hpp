#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "velunor/features/settings/model/settings_model.hpp"
#include "velunor/protocol/runtime/schema.hpp"

// Settings models reached through their inputs, and the readings that feed
// them.
namespace velunor::features::settings::fixture {

namespace wire = protocol::generated;
using model::SettingsEffect;
using model::SettingsInput;
using model::SettingsModel;
using model::SettingsStart;
using I = generated::SettingsIntent;
using K = context::HoldKey;

inline constexpr std::uint64_t kNow = 1'700'000'000'000;

// An application preference as JSON: bundle id, style and nearby text.
inline std::string app_json(std::string_view bundle_id, std::string_view style = "casual", bool context = true) {
  return R"({"application":{"bundleId":")" + std::string(bundle_id) + R"("},"style":")" + std::string(style) +
         R"(","contextEnabled":)" + (context ? "true" : "false") + "}";
}

struct ReadingShape {
  std::vector<std::string> apps;
  bool context = true;
  std::string profession;  // JSON member text, or empty for none
  std::string word_list;   // JSON member text, or empty for none
  std::string default_style = "casual";
  std::int64_t revision = 7;
};

inline wire::Preferences preferences(const ReadingShape& shape = {}) {
  std::string apps;
  for (const auto& app : shape.apps) apps += (apps.empty() ? "" : ",") + app;
  std::string json = R"({"locale":"en-GB","writingStyle":{"removeDisfluencies":true,"addPunctuation":true,)"
                     R"("applySpokenCorrections":false,"tidyGrammar":true,"numbersAsDigits":false,"allowEmoji":false,)"
                     R"("profanity":"soften"},"defaultStyle":")" +
                     shape.default_style + R"(","contextEnabled":)" + (shape.context ? "true" : "false") +
                     R"(,"apps":[)" + apps + R"(],"revision":)" + std::to_string(shape.revision) +
                     R"(,"updatedAt":"2024-05-01T08:30:00.123Z")";
  if (!shape.profession.empty()) json += R"(,"profession":")" + shape.profession + "\"";
  if (!shape.word_list.empty()) json += R"(,"professionWordList":)" + shape.word_list;
  json += "}";
  auto value = protocol::runtime::schema::decode_canonical<wire::Preferences>(json);
  EXPECT_TRUE(value) << json << "\n" << (value ? std::string() : ::testing::PrintToString(value.error()));
  return std::move(value).value();
}

inline generated::RegistrationReading registered(K key) {
  return {{generated::KeyRegistration::registered{key}}, {}, {generated::ReplacementShortcut::unavailable{}}};
}

inline generated::LocalSettingsValues local(std::vector<K> keys = {K::rightOption}) {
  return {std::move(keys), true, generated::BarEdge::bottom, true, false, true, true, false, false};
}

inline SettingsStart start(std::vector<K> keys = {K::rightOption}) {
  SettingsStart s;
  s.local = local(keys);
  s.registration = registered(keys.empty() ? K::fn : keys.front());
  s.source = true;
  s.platform_identities = false;
  return s;
}

inline SettingsStart with_updater(SettingsStart s, generated::UpdaterState state, bool needs_move = false) {
  s.updater = SettingsStart::UpdaterAnswers{std::move(state), false};
  s.needs_move = needs_move;
  return s;
}

inline std::vector<SettingsEffect> send(SettingsModel& model, generated::SettingsIntent intent,
                                        std::uint64_t now = kNow) {
  return model.reduce({SettingsInput::Intent{std::move(intent)}}, now);
}

// One intent case, as the whole intent.
template <typename Case>
  requires(!std::is_same_v<Case, generated::SettingsIntent>)
std::vector<SettingsEffect> send(SettingsModel& model, Case intent, std::uint64_t now = kNow) {
  return send(model, generated::SettingsIntent{std::move(intent)}, now);
}

// The write of one local change.
template <typename Change>
SettingsEffect written(Change change) {
  return {SettingsEffect::WriteLocal{{std::move(change)}}};
}

inline std::vector<SettingsEffect> feed(SettingsModel& model, SettingsInput input, std::uint64_t now = kNow) {
  return model.reduce(std::move(input), now);
}

// The generation of the account read among the effects, if one was asked.
inline std::optional<std::uint64_t> account_read(const std::vector<SettingsEffect>& effects) {
  for (const auto& effect : effects) {
    if (const auto* call = std::get_if<engine::AccountCall>(&effect.value)) {
      if (std::holds_alternative<engine::PreferencesRead>(call->request)) return call->generation;
    }
  }
  return std::nullopt;
}

// Shows an account pane and answers its read.
inline void load_account(SettingsModel& model, wire::Preferences reading, bool intents = true, bool writable = true,
                         bool tones = true) {
  const auto generation = account_read(send(model, I::accountShown{}));
  ASSERT_TRUE(generation.has_value()) << "no account read was asked";
  feed(model, {SettingsInput::AccountRead{readings::PreferencesReading{std::move(reading), intents, writable, tones},
                                          *generation}});
}

inline SettingsModel loaded(SettingsStart s, ReadingShape shape = {}, bool writable = true, bool tones = true) {
  SettingsModel model(std::move(s));
  load_account(model, preferences(shape), true, writable, tones);
  return model;
}

inline generated::UpdaterState idle(std::optional<std::int64_t> last = std::nullopt) {
  return {generated::UpdaterState::idle{last}};
}
inline generated::UpdaterState version_state(std::string_view which, std::string version = "2.0") {
  using S = generated::UpdaterState;
  generated::UpdaterVersion v{std::move(version)};
  if (which == "available") return {S::available{v}};
  if (which == "downloading") return {S::downloading{v}};
  if (which == "ready") return {S::ready{v}};
  return {S::installing{v}};
}
inline generated::UpdaterState failed(generated::UpdaterFailure failure) {
  return {generated::UpdaterState::failed{failure}};
}

// The effects' names, for compact expectations.
inline std::vector<std::string> names(const std::vector<SettingsEffect>& effects) {
  std::vector<std::string> out;
  for (const auto& effect : effects) out.push_back(::testing::PrintToString(effect));
  return out;
}

}  // namespace velunor::features::settings::fixture

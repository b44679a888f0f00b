#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/library_samples.hpp"
#include "velunor/features/templates/templates_model.hpp"
#include "velunor/protocol/runtime/schema.hpp"

// Template libraries for the templates pane's tests, made from the JSON the
// scripted server answers with.
namespace velunor::features::testing::templates_samples {

namespace samples = client::testing::library_samples;
namespace wire = protocol::generated;
using templates::TemplatesResponse;

struct Stored {
  int n = 1;
  std::string name;
  std::vector<std::string> apps = {};
  std::optional<std::string> starter = {};
  std::vector<std::string> headings = {};
  std::vector<std::string> lines = {};
};

inline std::string texts(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + samples::json_text(items[i]);
  return out + "]";
}

// The id text of template n.
inline std::string id(int n) { return samples::id(n); }

inline std::string template_json(const Stored& t) {
  std::string out = R"({"templateId":")" + id(t.n) + R"(","name":)" + samples::json_text(t.name);
  if (t.starter) out += R"(,"starter":")" + *t.starter + "\"";
  return out + R"(,"traits":[],"headings":)" + texts(t.headings) + R"(,"alwaysInclude":)" + texts(t.lines) +
         R"(,"wording":"keep","automaticIn":)" + texts(t.apps) + "}";
}

inline std::string rule_json(int n, std::string_view app, std::string_view date = "2024-03-05") {
  return R"({"templateId":")" + id(n) + R"(","application":")" + std::string(app) + R"(","learnedOn":")" +
         std::string(date) + "\"}";
}

inline std::string switch_json(int n, std::string_view app, int count = 2) {
  return R"({"templateId":")" + id(n) + R"(","application":")" + std::string(app) + R"(","count":)" +
         std::to_string(count) + R"(,"asked":false})";
}

inline std::string joined(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]";
}

inline std::string response_json(int revision, const std::vector<Stored>& templates,
                                 const std::vector<std::string>& rules = {},
                                 const std::vector<std::string>& switches = {},
                                 const std::vector<Stored>& starters = {}) {
  std::vector<std::string> held;
  for (const auto& t : templates) held.push_back(template_json(t));
  std::vector<std::string> offered;
  for (const auto& t : starters) offered.push_back(template_json(t));
  return R"({"library":{"revision":)" + std::to_string(revision) + R"(,"templates":)" + joined(held) +
         R"(,"learned":)" + joined(rules) + R"(,"switches":)" + joined(switches) + R"(},"starters":)" +
         joined(offered) + "}";
}

template <typename T>
T decoded(std::string_view json) {
  auto value = protocol::runtime::schema::decode_canonical<T>(json);
  EXPECT_TRUE(value) << json;
  return std::move(value).value();
}

inline TemplatesResponse response(int revision, const std::vector<Stored>& templates,
                                  const std::vector<std::string>& rules = {},
                                  const std::vector<std::string>& switches = {},
                                  const std::vector<Stored>& starters = {}) {
  return decoded<TemplatesResponse>(response_json(revision, templates, rules, switches, starters));
}

// `count` templates named "Template 1", "Template 2", ...
inline std::vector<Stored> numbered(int count) {
  std::vector<Stored> out;
  for (int n = 1; n <= count; ++n) out.push_back({n, "Template " + std::to_string(n)});
  return out;
}

inline wire::TemplateExampleReading reading(std::vector<std::string> headings, std::vector<std::string> lines) {
  return decoded<wire::TemplateExampleReading>(R"({"traits":["shortParagraphs"],"headings":)" + texts(headings) +
                                               R"(,"lines":)" + texts(lines) + "}");
}

inline wire::TemplateId template_id(int n) {
  return wire::TemplateId::make(protocol::runtime::NativeText::from_text(id(n))).value();
}

using templates::TemplatesCall;
using templates::TemplatesEffect;
using templates::TemplatesInput;
using templates::TemplatesModel;
using Effects = TemplatesModel::Effects;
using TI = generated::TemplatesIntent;

inline Effects send(TemplatesModel& model, TI intent) {
  return model.reduce({TemplatesInput::Intent{std::move(intent)}});
}

// Answers the library read in flight.
inline Effects answer_read(TemplatesModel& model, templates::Answer<TemplatesResponse> result) {
  return model.reduce({TemplatesInput::LibraryRead{std::move(result), model.read_generation}});
}

// A connected model that appeared and took `response`.
inline TemplatesModel holding(const TemplatesResponse& response, bool account_page = false) {
  TemplatesModel model(true, account_page);
  send(model, {TI::appeared{}});
  answer_read(model, response);
  return model;
}

// The effects of one case, in order.
template <class Case>
std::vector<Case> effects_of(const Effects& effects) {
  std::vector<Case> out;
  for (const auto& effect : effects) {
    if (const auto* found = std::get_if<Case>(&effect.value)) out.push_back(*found);
  }
  return out;
}

// The library sent by the one save among the effects.
inline std::optional<TemplatesCall::Save> save_sent(const Effects& effects) {
  for (const auto& call : effects_of<TemplatesEffect::Call>(effects)) {
    if (const auto* save = std::get_if<TemplatesCall::Save>(&call.call.value)) return *save;
  }
  return std::nullopt;
}

inline std::vector<std::string> names_of(const std::vector<templates::Template>& held) {
  std::vector<std::string> out;
  for (const auto& t : held) out.push_back(t.name().text());
  return out;
}

// A stored template of the library opened in the editor.
inline void open_editor(TemplatesModel& model, int n) { send(model, {TI::edit{id(n)}}); }

}  // namespace velunor::features::testing::templates_samples

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/features/bar/records.hpp"
#include "velunor/features/testing/fixture/document.hpp"
#include "velunor/protocol/generated/live_literals.hpp"
#include "velunor/session/attempt/phase.hpp"
#include "velunor/session/session/template_held.hpp"
#include "velunor/session/target/admission.hpp"

// Example states of the dictation bar: each case is a script of session
// steps fed, one by one, to a fresh bar model, as the live bar receives them
// from the dictation session; the bar after the last step is the example.
namespace velunor::features::bar::fixture {

using features::fixture::JsonValue;
using features::fixture::Read;

// The tag a bar document must carry, byte for byte.
inline constexpr std::string_view format_tag = "velunor.bar-states.v1";

struct BarCatalogueCase {
  std::string id;
  BarState state;
  // The level meter reading shown beside the state; never fed to the model.
  std::uint32_t level = 0;
};

// Every case of the document in order, or the refusal of the whole document.
Read<std::vector<BarCatalogueCase>> catalogue(std::string_view text);

// One case object run on a fresh bar.
Read<BarCatalogueCase> case_(const JsonValue& value);

// The values of single steps; each refuses a text outside its vocabulary.
Read<BarIntent> intent(const JsonValue& value);
Read<session::target::TargetRefusal> target(const JsonValue& value);
Read<protocol::generated::SessionOutcome> outcome(const JsonValue& value);
Read<session::DictationRefusal> refusal(const JsonValue& value);
// None for null, else the held template the object describes.
Read<std::optional<session::TemplateView>> template_(const JsonValue& value);

// The member's text; none when it is absent or not a string.
std::optional<std::string> optional_text(const JsonValue& object, std::string_view name);

}  // namespace velunor::features::bar::fixture

#include "VelunorPresentation/microphone_input_views.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "VelunorPresentation/level_meter_bars.hpp"
#include "VelunorPresentation/setup_chrome.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_style.hpp"

namespace VelunorPresentation {

namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Views::Alignment;
using Views::EdgeInsets;
using InputsIntent = VelunorCore::MicrophoneInputsIntent;

constexpr const char* kNotice = "microphone.input.notice";

Node useRow(const std::shared_ptr<MicrophoneInputStore>& store, const VelunorCore::MicrophoneInputsState& state) {
  std::vector<std::pair<std::string, Node>> entries;
  for (const auto& option : state.options) entries.emplace_back(pickTag(option.selection), Views::text(option.title));
  // The picked entry's own selection goes to the core.
  auto pick = [store, options = state.options](const std::string& tag) {
    for (const auto& option : options) {
      if (pickTag(option.selection) == tag) {
        store->send(InputsIntent{InputsIntent::select{option.selection}});
        return;
      }
    }
  };
  Views::Modifiers::Frame frame;
  frame.maxWidth = 320;
  frame.alignment = Alignment::trailing;
  return Views::hstack({Views::text(state.useLabel)
                            .font(SetupStyle::rowLabel)
                            .foreground(Tokens::Hierarchy::primary)
                            .accessibilityHidden(),
                        Views::spacer(8),
                        Views::picker(Views::zstack({}), pickTag(state.selection), std::move(entries), std::move(pick),
                                      Views::PickerStyle::popUp)
                            .controlSize(Views::ControlSize::regular)
                            .flexibleFrame(frame)
                            .accessibilityIdentifier("microphone.input.picker")
                            .accessibilityLabel(state.useLabel)},
                       Alignment::center, 14);
}

Node levelRow(const std::shared_ptr<MicrophoneInputStore>& store, const VelunorCore::MicrophoneInputsState& state) {
  return Views::hstack(
      {Views::vstack({Views::text(state.levelLabel).font(SetupStyle::rowLabel).foreground(Tokens::Hierarchy::primary),
                      Views::text(state.levelHint).font(SetupStyle::footnote).foreground(Tokens::Hierarchy::secondary)},
                     Alignment::leading, 2)
           .fixedSize(false, true)
           .accessibilityHidden(),
       Views::spacer(8),
       LevelMeterBars{store->level->level(), state.metering, 10, 22, Tokens::Brand::rec}
           .body()
           .accessibilityIdentifier("microphone.input.level")
           .accessibilityHint(state.levelHint)},
      Alignment::center, 14);
}

std::optional<SetupControl<InputsIntent>> noticeControl(const VelunorCore::MicrophoneInputNotice& notice) {
  if (!notice.control) return std::nullopt;
  return setupControl(*notice.control);
}

}  // namespace

std::string pickTag(const VelunorCore::MicrophonePick& pick) {
  if (const auto* input = std::get_if<VelunorCore::MicrophonePick::input>(&pick.value)) return "input:" + input->id;
  return "default";
}

Node MicrophoneInputRows::body() const {
  const auto state = rows->state();
  const auto perform = [store = rows](const InputsIntent& intent) { store->send(intent); };
  std::vector<Node> content;
  if (flat) {
    content.push_back(
        SetupCard{false,
                  {Views::vstack({useRow(rows, state).padding(EdgeInsets{12, 16, 12, 16}), SetupCardDivider{}.body(),
                                  levelRow(rows, state).padding(EdgeInsets{12, 16, 12, 16})},
                                 Alignment::leading, 0)}}
            .body());
    if (state.notice) {
      content.push_back(
          SetupNoticeCard<InputsIntent>{state.notice->message, noticeControl(*state.notice), kNotice, perform}.body());
    }
    return Views::vstack(std::move(content), Alignment::center, 24);
  }
  content.push_back(SetupRows{{useRow(rows, state).padding(EdgeInsets{7, 14, 7, 14}), SetupRowDivider{}.body(),
                               levelRow(rows, state).padding(EdgeInsets{9, 14, 9, 14})}}
                        .body()
                        .multilineAlignment(Views::TextAlignment::leading));
  if (state.notice) {
    content.push_back(
        NoticeLine<InputsIntent>{state.notice->message, noticeControl(*state.notice), kNotice, perform}.body());
  }
  auto stack = Views::vstack(std::move(content), Alignment::leading, 10);
  if (!width) return stack;
  return std::move(stack).frame(*width, std::nullopt, Alignment::center);
}

}  // namespace VelunorPresentation

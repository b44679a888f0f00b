#include "velunor/ffi/testing/screens/visible/setup_and_bar.hpp"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/ffi/testing/screens/visible/line_forms.hpp"

namespace velunor::ffi::testing::screens::visible {

namespace {

namespace setup_records = features::generated;
using setup_records::SetupScreenControl;
using setup_records::SetupScreenNotice;

// A notice's message and, only with it, its action's title.
void setup_notice(Texts& texts, const std::optional<SetupScreenNotice>& notice) {
  if (!notice) return;
  texts.push_back(notice->message);
  if (notice->action) texts.push_back(notice->action->title);
}

void titles(Texts& texts, const std::vector<SetupScreenControl>& controls) {
  for (const auto& control : controls) texts.push_back(control.title);
}

void title(Texts& texts, const std::optional<SetupScreenControl>& control) {
  if (control) texts.push_back(control->title);
}

void lines_with_hints(Texts& texts, const std::vector<setup_records::PermissionLine>& lines) {
  for (const auto& line : lines) {
    texts.push_back(line.label);
    texts.push_back(line.hint);
  }
}

ScreenVisibleEntry listed(std::string id, Texts texts) {
  remove_empty(texts);
  ScreenVisibleEntry entry;
  entry.id = std::move(id);
  entry.snapshot_lines = texts;
  entry.strings = std::move(texts);
  return entry;
}

Texts page_texts(const setup_records::SetupPage& page) {
  using Page = setup_records::SetupPage;
  Texts texts;
  std::visit(
      [&](const auto& shown) {
        using Shown = std::decay_t<decltype(shown)>;
        if constexpr (std::is_same_v<Shown, Page::signIn>) {
          const auto& p = shown.page;
          texts.insert(texts.end(), {p.heading, p.body});
          setup_notice(texts, p.notice);
          titles(texts, p.controls);
          push_present(texts, p.terms);
          title(texts, p.privacy_notice);
          title(texts, p.terms_link);
        } else if constexpr (std::is_same_v<Shown, Page::profession>) {
          const auto& p = shown.page;
          texts.insert(texts.end(), {p.heading, p.body});
          titles(texts, p.options);
          setup_notice(texts, p.notice);
          titles(texts, p.controls);
        } else if constexpr (std::is_same_v<Shown, Page::microphone>) {
          const auto& p = shown.page;
          texts.insert(texts.end(), {p.heading, p.body});
          texts.insert(texts.end(), p.lines.begin(), p.lines.end());
          push_present(texts, p.status);
          setup_notice(texts, p.notice);
          titles(texts, p.controls);
        } else if constexpr (std::is_same_v<Shown, Page::accessibility>) {
          const auto& p = shown.page;
          texts.insert(texts.end(), {p.heading, p.body});
          lines_with_hints(texts, p.lines);
          setup_notice(texts, p.notice);
          titles(texts, p.controls);
        } else if constexpr (std::is_same_v<Shown, Page::shortcut>) {
          const auto& p = shown.page;
          texts.insert(texts.end(), {p.heading, p.body});
          titles(texts, p.keys);
          push_present(texts, p.refusal);
          title(texts, p.open_settings);
          setup_notice(texts, p.open_failed);
          texts.push_back(p.preview);
          title(texts, p.next);
        } else if constexpr (std::is_same_v<Shown, Page::privacy>) {
          const auto& p = shown.page;
          texts.push_back(p.heading);
          texts.insert(texts.end(), p.facts.begin(), p.facts.end());
          for (const auto& toggle : p.toggles) texts.insert(texts.end(), {toggle.label, toggle.hint});
          setup_notice(texts, p.notice);
          titles(texts, p.controls);
        } else if constexpr (std::is_same_v<Shown, Page::done>) {
          const auto& p = shown.page;
          texts.push_back(p.heading);
          texts.push_back(segments_text(p.body));
          push_present(texts, p.badge);
          for (const auto& card : p.cards) texts.insert(texts.end(), {card.title, card.caption});
          texts.insert(texts.end(), p.key_caps.begin(), p.key_caps.end());
          if (const auto& practice = p.practice) {
            texts.insert(texts.end(),
                         {practice->title, segments_text(practice->hint), practice->listening, practice->field_label});
            push_present(texts, practice->status);
            setup_notice(texts, practice->notice);
          }
          setup_notice(texts, p.hotkey_notice);
          setup_notice(texts, p.sign_in_notice);
          titles(texts, p.sign_in_controls);
          titles(texts, p.controls);
        } else if constexpr (std::is_same_v<Shown, Page::keyboard>) {
          const auto& p = shown.page;
          texts.insert(texts.end(), {p.heading, p.body});
          texts.insert(texts.end(), p.steps.begin(), p.steps.end());
          for (const auto& item : p.switches) texts.push_back(item.label);
          texts.insert(texts.end(), {p.full_access.heading, p.full_access.body});
          lines_with_hints(texts, p.full_access.lines);
          title(texts, p.full_access.voice);
          setup_notice(texts, p.notice);
          titles(texts, p.controls);
        } else if constexpr (std::is_same_v<Shown, Page::practice>) {
          const auto& p = shown.page;
          texts.insert(texts.end(), {p.heading, p.body, p.field_label, p.full_access});
        }
      },
      page.value);
  return texts;
}

void bar_title(Texts& texts, const std::optional<setup_records::BarControl>& control) {
  if (control) texts.push_back(control->title);
}

void key_hint(Texts& texts, const std::optional<setup_records::BarKeyHint>& hint) {
  if (hint) texts.insert(texts.end(), {hint->chip, hint->label});
}

Texts frame_texts(const setup_records::BarFrame& frame) {
  using Frame = setup_records::BarFrame;
  Texts texts;
  std::visit(
      [&](const auto& shown) {
        using Shown = std::decay_t<decltype(shown)>;
        if constexpr (std::is_same_v<Shown, Frame::dormant>) {
          texts.push_back(shown.label);
        } else if constexpr (std::is_same_v<Shown, Frame::templateNote>) {
          texts.push_back(shown.look.headline);
        } else if constexpr (std::is_same_v<Shown, Frame::listening>) {
          // The listening label is read out, not shown.
          const auto& look = shown.look;
          if (look.partial) texts.insert(texts.end(), {look.partial->confirmed, look.partial->unconfirmed});
          push_present(texts, look.fragment);
          push_present(texts, look.release_chip);
        } else if constexpr (std::is_same_v<Shown, Frame::writing>) {
          texts.push_back(shown.look.say);
          key_hint(texts, shown.look.cancel);
        } else if constexpr (std::is_same_v<Shown, Frame::previewing>) {
          push_present(texts, shown.look.wording);
          texts.push_back(shown.look.fragment);
          key_hint(texts, shown.look.cancel);
        } else if constexpr (std::is_same_v<Shown, Frame::notice>) {
          const auto& look = shown.look;
          texts.push_back(look.headline);
          push_present(texts, look.detail);
          bar_title(texts, look.action);
          if (look.retry) texts.insert(texts.end(), {look.retry->hint, look.retry->chip});
        } else if constexpr (std::is_same_v<Shown, Frame::refusal>) {
          texts.push_back(shown.look.headline);
          bar_title(texts, shown.look.app_settings);
          push_present(texts, shown.look.application);
        } else if constexpr (std::is_same_v<Shown, Frame::clipboard>) {
          texts.insert(texts.end(), {shown.look.headline, shown.look.hint});
        } else if constexpr (std::is_same_v<Shown, Frame::template_>) {
          texts.push_back(shown.look.headline);
          texts.insert(texts.end(), shown.look.details.begin(), shown.look.details.end());
          for (const auto& action : shown.look.actions) texts.push_back(action.title);
        }
      },
      frame.value);
  return texts;
}

}  // namespace

ScreenVisibleEntry setup(std::string id, const features::generated::SetupScreenState& state) {
  return listed(std::move(id), page_texts(state.page));
}

ScreenVisibleEntry bar(std::string id, const features::generated::BarState& state) {
  Texts texts = frame_texts(state.frame);
  if (const auto& recovery = state.recovery) {
    texts.insert(texts.end(), {recovery->line, recovery->copy.title, recovery->dismiss.title});
  }
  return listed(std::move(id), std::move(texts));
}

}  // namespace velunor::ffi::testing::screens::visible

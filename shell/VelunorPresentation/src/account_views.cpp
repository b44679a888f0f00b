#include "VelunorPresentation/account_views.hpp"

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "VelunorPresentation/pane_top.hpp"
#include "VelunorPresentation/settings_views.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_control.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "content_pane.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using VelunorCore::AccountBody;
using VelunorCore::AccountControl;
using VelunorCore::AccountIntent;
using VelunorCore::AccountState;
using Views::Alignment;
using Views::EdgeInsets;
using Views::Node;
using AccountPerform = std::function<void(const AccountIntent&)>;

constexpr EdgeInsets accountRowInsets{10, 14, 10, 14};

Node above(Node node, double points) { return std::move(node).padding(EdgeInsets{points, 0, 0, 0}); }

// A single control of the pane: never wide, always small.
Node smallButton(const SetupControl<AccountIntent>& control, const AccountPerform& perform) {
  return ControlButton<AccountIntent>{control, false, perform}.body().controlSize(Views::ControlSize::small);
}
Node smallButton(const AccountControl& control, const AccountPerform& perform) {
  return smallButton(setupControl(control), perform);
}

struct AccessBox {
  VelunorCore::AccountAccessBox access;
  std::optional<AccountControl> usageRetry;
  AccountPerform perform;

  Node body() const {
    std::vector<Node> parts{Views::text(access.usage)
                                .font(SetupStyle::footnote)
                                .foreground(Tokens::Hierarchy::secondary)
                                .monospacedDigits()
                                .accessibilityIdentifier("account.usage")};
    if (usageRetry) parts.push_back(smallButton(*usageRetry, perform));
    return Views::vstack(std::move(parts), Alignment::leading, 10)
        .padding(14)
        .flexibleFrame(Drawing::maxWidth(Alignment::leading));
  }
};

// A message that wraps, with its button kept a separate element beside it.
struct UnavailableRow {
  std::string message;
  std::optional<SetupControl<AccountIntent>> action;
  std::string id;
  AccountPerform perform;

  Node body() const {
    std::vector<Node> parts{
        Views::text(message).font(SetupStyle::footnote).foreground(Tokens::Hierarchy::secondary).fixedSize(false, true),
        Views::spacer(8)};
    if (action) parts.push_back(smallButton(*action, perform));
    return Views::hstack(std::move(parts), Alignment::center, 10)
        .padding(accountRowInsets)
        .accessibilityChildren(Views::AccessibilityChildren::contain)
        .accessibilityIdentifier(id);
  }
};

// A diagnostic fact, read as one line of text; its value can be selected
// and copied into a report.
struct FactRow {
  VelunorCore::AccountFact fact;

  Node body() const {
    return Views::hstack({Views::text(fact.label).font(SetupStyle::rowLabel), Views::spacer(8),
                          Views::text(fact.value)
                              .font(SetupStyle::footnote)
                              .foreground(Tokens::Hierarchy::secondary)
                              .textSelection(true)},
                         Alignment::center, 14)
        .padding(EdgeInsets{6, 14, 6, 14})
        .accessibilityChildren(Views::AccessibilityChildren::combine)
        .accessibilityTraits({Views::AccessibilityTrait::staticText})
        .accessibilityIdentifier(fact.id);
  }
};

Node websiteRow(const VelunorCore::AccountWebsiteRow& row, const AccountPerform& perform) {
  return Views::hstack(
             {Views::vstack({Views::text(row.label).font(SetupStyle::rowLabel),
                             Views::text(row.hint).font(SetupStyle::footnote).foreground(Tokens::Hierarchy::secondary)},
                            Alignment::leading, 2)
                  .fixedSize(false, true)
                  .accessibilityChildren(Views::AccessibilityChildren::combine)
                  .accessibilityIdentifier("account.website.row"),
              Views::spacer(8), smallButton(row.control, perform)},
             Alignment::center, 12)
      .padding(accountRowInsets);
}

struct AccountPaneBody {
  AccountState content;
  AccountPerform perform;

  Node body() const {
    std::vector<Node> parts;
    std::visit(
        [&](const auto& shown) {
          using Case = std::decay_t<decltype(shown)>;
          if constexpr (std::is_same_v<Case, AccountBody::reading>) {
            parts.push_back(
                ContentPane::spinner(shown.label).flexibleFrame(Drawing::maxWidth()).padding(EdgeInsets{30, 0, 30, 0}));
          } else if constexpr (std::is_same_v<Case, AccountBody::message>) {
            std::vector<SetupControl<AccountIntent>> controls;
            for (const auto& control : content.controls) controls.push_back(setupControl(control));
            parts.push_back(Views::vstack({Views::text(shown.text)
                                               .font(SetupStyle::body)
                                               .foreground(Tokens::Hierarchy::primary)
                                               .multilineAlignment(Views::TextAlignment::center),
                                           SetupFoot<AccountIntent>{std::move(controls), perform}.body().controlSize(
                                               Views::ControlSize::regular)},
                                          Alignment::center, 14)
                                .flexibleFrame(Drawing::maxWidth())
                                .padding(EdgeInsets{24, 0, 24, 0}));
          } else {
            parts.push_back(AccessBox{shown.access, content.usageRetry, perform}.body());
            if (content.refreshing) parts.push_back(above(ContentPane::spinner(*content.refreshing), 10));
            if (shown.row) parts.push_back(above(SetupRows{{websiteRow(*shown.row, perform)}}.body(), 18));
          }
        },
        content.body.value);
    if (content.readinessUnavailable) {
      std::optional<SetupControl<AccountIntent>> retry;
      if (content.readinessRetry) retry = setupControl(*content.readinessRetry);
      parts.push_back(above(SetupRows{{UnavailableRow{*content.readinessUnavailable, std::move(retry),
                                                      "account.readiness.unavailable", perform}
                                           .body()}}
                                .body(),
                            18));
    }
    parts.push_back(above(SettingsGroupTitle{content.diagnosticsTitle}.body(), 18));
    std::vector<Node> facts;
    for (std::size_t at = 0; at < content.diagnostics.size(); ++at) {
      const auto& fact = content.diagnostics[at];
      // Each fact keeps its identity when the facts around it come or go.
      std::vector<Node> row;
      if (at > 0) row.push_back(SetupRowDivider{}.body());
      row.push_back(FactRow{fact}.body());
      facts.push_back(Views::vstack(std::move(row), Alignment::leading, 0).id(fact.id));
    }
    parts.push_back(SetupRows{std::move(facts)}.body());
    parts.push_back(above(smallButton(content.report, perform), 10));
    return Views::vstack(std::move(parts), Alignment::leading, 0);
  }
};

}  // namespace

Node AccountPane::body() const {
  ContentPane::onMain(main, "the account pane was drawn");
  const AccountState& state = store->state();
  const AccountPerform perform = ContentPane::forwarding(store, main);
  std::optional<Node> signOut;
  if (state.signOut) signOut = smallButton(*state.signOut, perform);
  return ContentPane::frame({PaneTop{state.heading, state.subtitle, std::move(signOut)}.body(), Views::divider(),
                             Views::scrollView({AccountPaneBody{state, perform}.body().padding(22).flexibleFrame(
                                 Drawing::maxWidth(Alignment::topLeading))})},
                            state.announcement, announcer);
}

}  // namespace VelunorPresentation

#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/features/generated/setup_screen.hpp"
#include "velunor/protocol/copy/text_segment.hpp"

namespace velunor::features::setup::completion {

// What went wrong with the hold key, as its registration last said.
struct HoldKeyProblem {
  struct Untrusted {
    context::HoldKey key;
    friend bool operator==(const Untrusted&, const Untrusted&) = default;
  };
  struct Rejected {
    context::HoldKey key;
    generated::KeyConflict conflict;
    friend bool operator==(const Rejected&, const Rejected&) = default;
  };
  struct Failed {
    context::HoldKey key;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  std::variant<std::monostate, Untrusted, Rejected, Failed> value;

  // The problem a registration reports; none for every case without one.
  static HoldKeyProblem of(const generated::KeyRegistration& registration);
  bool none() const noexcept { return std::holds_alternative<std::monostate>(value); }
  friend bool operator==(const HoldKeyProblem&, const HoldKeyProblem&) = default;
};

// The done page's own parts: the body, the phone's routine, the Mac's
// cards, the notice about a hold key that could not be registered, and the
// page's buttons, which act only while the page is shown.
class CompletionStep {
 public:
  explicit CompletionStep(bool phone) : phone_(phone) {}

  std::vector<protocol::copy::TextSegment> body() const;
  std::vector<generated::PermissionLine> steps() const;
  std::vector<generated::DoneCard> cards() const;
  std::optional<generated::SetupScreenNotice> notice(bool signing_out) const;
  std::vector<generated::SetupScreenControl> controls(bool signing_out) const;
  // The intent itself when the page offers it.
  std::optional<generated::SetupDoneIntent> perform(generated::SetupDoneIntent intent, bool signing_out) const;

  void set_shown(bool shown) noexcept { shown_ = shown; }
  bool shown() const noexcept { return shown_; }
  void set_problem(HoldKeyProblem problem) { problem_ = std::move(problem); }
  const HoldKeyProblem& problem() const noexcept { return problem_; }

 private:
  bool phone_;
  bool shown_ = false;
  HoldKeyProblem problem_;
};

}  // namespace velunor::features::setup::completion

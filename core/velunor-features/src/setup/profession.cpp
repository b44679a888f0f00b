#include "velunor/features/setup/profession.hpp"

#include <array>
#include <string>

#include "velunor/features/setup/state.hpp"

namespace velunor::features::setup::profession {

namespace {

namespace g = generated;
namespace pg = protocol::generated;
using client::error::ClientError;
using effect::SetupEffect;
using I = g::SetupProfessionIntent;

struct Option {
  Profession::Case value;
  const char* raw;
  const char* title;
};

constexpr std::array<Option, 4> kOptions{{
    {Profession::vet, "vet", "Vet notes and letters"},
    {Profession::medicalWriter, "medicalWriter", "Medical writing"},
    {Profession::socialWorker, "socialWorker", "Social work"},
    {Profession::other, "other", "Something else"},
}};

}  // namespace

bool temporary(const ClientError& error) {
  if (error.is<ClientError::Transport>()) return true;
  const auto* api = error.as<ClientError::Api>();
  if (!api) return false;
  const auto& body = api->body.value();
  return std::holds_alternative<pg::RateLimited>(body) || std::holds_alternative<pg::ServiceUnavailable>(body) ||
         std::holds_alternative<pg::InternalError>(body) || std::holds_alternative<pg::ServerOverloaded>(body);
}

bool revision_mismatch(const ClientError& error) {
  const auto* api = error.as<ClientError::Api>();
  if (!api) return false;
  const auto* conflict = std::get_if<pg::Conflict>(&api->body.value());
  return conflict && conflict->reason().value() == pg::ConflictReason::revisionMismatch;
}

std::vector<g::SetupScreenControl> ProfessionStep::options() const {
  std::vector<g::SetupScreenControl> list;
  for (const auto& option : kOptions) {
    list.push_back(state::control(std::string("setup.profession.") + option.raw, option.title,
                                  state::choice(chosen_ == Profession(option.value)),
                                  state::screen_intent(I{I::choose{option.value}}), !writing_));
  }
  return list;
}

std::vector<g::SetupScreenControl> ProfessionStep::controls() const {
  if (screen_ != Screen::choose) return {};
  auto next = state::control("setup.profession.continue", "Continue", state::primary(),
                             state::screen_intent(I{I::continue_{}}), !writing_ && chosen_.has_value());
  next.busy = writing_;
  std::vector<g::SetupScreenControl> list{next};
  if (writing_ || problem_ == Problem::unreachable) {
    list.push_back(state::control("setup.profession.skip", "Skip for now", state::quiet(),
                                  state::screen_intent(I{I::skip{}}), true));
  }
  return list;
}

std::optional<g::ProfessionPage> ProfessionStep::page() const {
  if (screen_ == Screen::inactive) return std::nullopt;
  g::ProfessionPage page{};
  if (screen_ == Screen::reading) {
    page.screen = g::SetupProfessionScreen::reading;
    return page;
  }
  page.screen = g::SetupProfessionScreen::choose;
  page.heading = "What do you write?";
  page.body = "Velunor loads the right words for your work. You can change this in Settings.";
  page.options = options();
  if (problem_ != Problem::none) {
    page.notice = g::SetupScreenNotice{
        "setup.profession.notice",
        problem_ == Problem::unreachable ? "Velunor can't reach your account settings right now."
                                         : "Your settings changed elsewhere. Click Continue again to save your choice.",
        std::nullopt};
  }
  page.controls = controls();
  return page;
}

void ProfessionStep::reset() {
  ++generation_;
  writing_ = false;
  chosen_.reset();
  revision_.reset();
  read_kind_ = ReadKind::none;
  unclear_value_.reset();
  problem_ = Problem::none;
  screen_ = Screen::inactive;
}

bool ProfessionStep::start(effect::SetupEffects& out) {
  reset();
  if (!has_port_ || known_) return false;
  screen_ = Screen::reading;
  read_kind_ = ReadKind::initial;
  out.push_back(SetupEffect::ReadProfession{generation_});
  out.push_back(SetupEffect::ProfessionDeadline{generation_});
  return true;
}

bool ProfessionStep::perform(const I& intent, effect::SetupEffects& out) {
  const auto wrapped = state::screen_intent(intent);
  if (screen_ != Screen::choose || (!state::offers(options(), wrapped) && !state::offers(controls(), wrapped))) {
    return false;
  }
  if (const auto* chose = std::get_if<I::choose>(&intent.value)) {
    chosen_ = chose->profession;
    return false;
  }
  if (std::holds_alternative<I::continue_>(intent.value)) {
    if (!chosen_ || !revision_) return false;
    ++generation_;
    writing_ = true;
    problem_ = Problem::none;
    out.push_back(SetupEffect::WriteProfession{generation_, *chosen_, *revision_});
    return false;
  }
  reset();
  return true;
}

bool ProfessionStep::read_answered(std::uint64_t generation, const ProfessionAnswer& answer) {
  if (generation != generation_ || read_kind_ == ReadKind::none) return false;
  const ReadKind kind = read_kind_;
  read_kind_ = ReadKind::none;
  if (kind == ReadKind::initial) {
    if (!answer) {
      reset();
      return true;
    }
    if (answer->value) {
      known_ = answer->value;
      reset();
      return true;
    }
    if (!answer->writable) {
      reset();
      return true;
    }
    revision_ = answer->revision;
    screen_ = Screen::choose;
    return false;
  }
  if (answer) {
    if (kind == ReadKind::afterUnclear && answer->value && answer->value == unclear_value_) {
      known_ = answer->value;
      reset();
      return true;
    }
    revision_ = answer->revision;
    writing_ = false;
    problem_ = kind == ReadKind::afterConflict ? Problem::changedElsewhere : Problem::unreachable;
    return false;
  }
  if (temporary(answer.error())) {
    writing_ = false;
    problem_ = Problem::unreachable;
    return false;
  }
  reset();
  return true;
}

bool ProfessionStep::write_answered(std::uint64_t generation, Profession value, const ProfessionAnswer& answer,
                                    effect::SetupEffects& out) {
  if (generation != generation_) return false;
  if (answer) {
    known_ = answer->value;
    reset();
    return true;
  }
  const ClientError& error = answer.error();
  if (revision_mismatch(error) || error.is<ClientError::Indeterminate>()) {
    ++generation_;
    if (error.is<ClientError::Indeterminate>()) {
      read_kind_ = ReadKind::afterUnclear;
      unclear_value_ = value;
    } else {
      read_kind_ = ReadKind::afterConflict;
    }
    out.push_back(SetupEffect::ReadProfession{generation_});
    return false;
  }
  if (temporary(error)) {
    writing_ = false;
    problem_ = Problem::unreachable;
    return false;
  }
  reset();
  return true;
}

bool ProfessionStep::timed_out(std::uint64_t generation) {
  if (generation != generation_ || screen_ != Screen::reading) return false;
  reset();
  return true;
}

}  // namespace velunor::features::setup::profession

#include "velunor/features/bar/bar_failure.hpp"

#include <type_traits>
#include <variant>

#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::bar {

namespace {

using Detail = protocol::generated::ReliabilityWarningDetail;

constexpr const char* nothing_inserted = "Nothing was inserted";
constexpr const char* check_the_app = "Check the app before you go on";

struct Row {
  std::string headline;
  const char* detail;
  bool microphone;
  bool lost;
  bool retry;
  std::optional<BarIntent> action;
};

// An action that opens the settings app, offered only where it can be opened.
std::optional<BarIntent> opening_settings(BarIntent intent) {
  if (!protocol::copy::words().opens_settings) return std::nullopt;
  return intent;
}

Row row_of(BarFailure failure) {
  switch (failure) {
    case BarFailure::ConnectionLost:
      return {"Lost the connection", nothing_inserted, false, true, true, {}};
    case BarFailure::ConnectionLostWhileWriting:
      return {"Lost the connection", check_the_app, false, true, false, {}};
    case BarFailure::MicrophoneBlocked:
      return {protocol::copy::microphone_blocked(),
              nullptr,
              true,
              false,
              false,
              opening_settings(BarIntent{BarIntent::openMicrophoneSettings{}})};
    case BarFailure::NoMicrophone:
      return {"No microphone is connected", nullptr, true, false, false, {}};
    case BarFailure::ChosenMicrophoneMissing:
      return {"Your chosen microphone isn't connected", nullptr, true, false, false, {}};
    case BarFailure::MicrophoneStopped:
      return {"The microphone stopped", nothing_inserted, true, false, false, {}};
    case BarFailure::OutsidePractice:
      return {"Dictate into the box in the setup window", nullptr, false, false, false, {}};
    case BarFailure::NothingHeard:
      return {"Velunor didn't hear anything", nothing_inserted, false, false, false, {}};
    case BarFailure::NothingInserted:
      return {"Velunor didn't insert anything", nullptr, false, false, false, {}};
    case BarFailure::CursorMoved:
      return {"Your cursor moved, so nothing changed", nullptr, false, false, false, {}};
    case BarFailure::WriteUnconfirmed:
      return {"Velunor couldn't confirm the text went in", check_the_app, false, false, false, {}};
    case BarFailure::CannotTypeHere:
      return {"Velunor couldn't type here", nothing_inserted, false, false, false, {}};
    case BarFailure::AccessibilityOff:
      return {protocol::copy::typing_not_allowed(),
              nothing_inserted,
              false,
              false,
              false,
              opening_settings(BarIntent{BarIntent::openAccessibilitySettings{}})};
    case BarFailure::NotPermitted:
      return {"The service didn't allow this dictation", nothing_inserted, false, false, false,
              BarIntent{BarIntent::appSettings{}}};
    case BarFailure::SelectionNotReplaceable:
      return {"Velunor can't type over a selection yet", nothing_inserted, false, false, false, {}};
    case BarFailure::SignedOut:
      return {"Sign in again to keep dictating", nullptr, false, false, false, BarIntent{BarIntent::signIn{}}};
    case BarFailure::UpdateRequired:
      return {"Update Velunor to carry on", nullptr, false, false, false, BarIntent{BarIntent::update{}}};
    case BarFailure::TooLong:
      return {"That ran past five minutes", nothing_inserted, false, false, false, {}};
    case BarFailure::ServiceSilent:
      return {"Velunor's service didn't answer", nothing_inserted, false, false, false, {}};
    case BarFailure::OutcomeUnknown:
      return {"Velunor can't tell if the text went in", check_the_app, false, false, false, {}};
    case BarFailure::Stopped:
      return {"Velunor stopped this dictation", check_the_app, false, false, false, {}};
    case BarFailure::FairUseLimit:
      return {"You've reached the fair-use limit for now", nothing_inserted, false, false, false, {}};
  }
  return {"Velunor stopped this dictation", check_the_app, false, false, false, {}};
}

}  // namespace

BarSentence sentence(BarFailure failure) {
  Row row = row_of(failure);
  BarSentence said{.headline = std::move(row.headline),
                   .detail = {},
                   .microphone = row.microphone,
                   .lost = row.lost,
                   .retry = row.retry,
                   .action = row.action};
  if (row.detail != nullptr) said.detail = row.detail;
  return said;
}

BarSentence replacement_sentence(BarFailure failure) {
  BarSentence said = sentence(failure);
  if (failure == BarFailure::WriteUnconfirmed) {
    return BarSentence{.headline = "Couldn't confirm the replacement",
                       .detail = said.detail,
                       .microphone = said.microphone,
                       .lost = false,
                       .retry = false,
                       .action = {}};
  }
  if (said.detail == nothing_inserted) said.detail = "Nothing was replaced";
  return said;
}

Detail warning_detail(BarFailure failure) {
  switch (failure) {
    case BarFailure::ConnectionLost:
      return Detail::lostConnection;
    case BarFailure::ConnectionLostWhileWriting:
      return Detail::lostConnectionAfterAction;
    case BarFailure::MicrophoneBlocked:
      return Detail::microphoneBlocked;
    case BarFailure::NoMicrophone:
      return Detail::noMicrophone;
    case BarFailure::ChosenMicrophoneMissing:
      return Detail::chosenMicrophoneMissing;
    case BarFailure::MicrophoneStopped:
      return Detail::microphoneStopped;
    case BarFailure::OutsidePractice:
      return Detail::outsidePractice;
    case BarFailure::NothingHeard:
      return Detail::nothingHeard;
    case BarFailure::NothingInserted:
      return Detail::notAccepted;
    case BarFailure::CursorMoved:
      return Detail::cursorMoved;
    case BarFailure::WriteUnconfirmed:
      return Detail::notConfirmed;
    case BarFailure::CannotTypeHere:
      return Detail::notTyped;
    case BarFailure::AccessibilityOff:
      return Detail::notTrusted;
    case BarFailure::NotPermitted:
      return Detail::notPermitted;
    case BarFailure::SelectionNotReplaceable:
      return Detail::overSelection;
    case BarFailure::SignedOut:
      return Detail::signedOut;
    case BarFailure::UpdateRequired:
      return Detail::updateRequired;
    case BarFailure::TooLong:
      return Detail::tooLong;
    case BarFailure::ServiceSilent:
      return Detail::serviceUnavailable;
    case BarFailure::OutcomeUnknown:
      return Detail::outcomeUnknown;
    case BarFailure::Stopped:
      return Detail::stopped;
    case BarFailure::FairUseLimit:
      return Detail::fairUse;
  }
  return Detail::none;
}

BarFailure failure_of(const session::DictationFailure& failure, bool executing) {
  using F = session::DictationFailure;
  return std::visit(
      [executing](const auto& which) -> BarFailure {
        using C = std::decay_t<decltype(which)>;
        if constexpr (std::is_same_v<C, F::Offline>) {
          return executing ? BarFailure::ConnectionLostWhileWriting : BarFailure::ConnectionLost;
        } else if constexpr (std::is_same_v<C, session::DictationMicrophoneFailure>) {
          return BarFailure::MicrophoneStopped;
        } else if constexpr (std::is_same_v<C, F::NotPermitted>) {
          return BarFailure::NotPermitted;
        } else if constexpr (std::is_same_v<C, F::SignedOut>) {
          return BarFailure::SignedOut;
        } else if constexpr (std::is_same_v<C, F::UpdateRequired>) {
          return BarFailure::UpdateRequired;
        } else if constexpr (std::is_same_v<C, F::TooLong>) {
          return BarFailure::TooLong;
        } else if constexpr (std::is_same_v<C, session::DictationServiceRefusal>) {
          return executing ? BarFailure::Stopped : BarFailure::ServiceSilent;
        } else if constexpr (std::is_same_v<C, session::DictationAccessLimit>) {
          return BarFailure::FairUseLimit;
        } else if constexpr (std::is_same_v<C, F::OutcomeUnknown>) {
          return BarFailure::OutcomeUnknown;
        } else {
          static_assert(std::is_same_v<C, F::Internal>);
          return BarFailure::Stopped;
        }
      },
      failure.value);
}

}  // namespace velunor::features::bar

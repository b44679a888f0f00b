#include "velunor/protocol/reliability/classification.hpp"

namespace velunor::protocol::reliability {

using generated::ReliabilityAppClass;
using generated::ReliabilityMutation;
using generated::ReliabilityOutcomeClass;
using generated::ReliabilitySupportedApp;

ReliabilityMutation mutation_of(ReliabilityOutcomeClass outcome_class) noexcept {
  switch (outcome_class.value()) {
    case ReliabilityOutcomeClass::verified:
      return ReliabilityMutation::confirmed;
    case ReliabilityOutcomeClass::acceptedUnverifiable:
      return ReliabilityMutation::likely;
    case ReliabilityOutcomeClass::unconfirmed:
    case ReliabilityOutcomeClass::unknown:
      return ReliabilityMutation::possible;
    case ReliabilityOutcomeClass::targetChanged:
    case ReliabilityOutcomeClass::safetyRefusal:
    case ReliabilityOutcomeClass::prerequisiteMissing:
    case ReliabilityOutcomeClass::noSpeech:
    case ReliabilityOutcomeClass::cancelled:
    case ReliabilityOutcomeClass::unexpectedFailure:
      break;
  }
  return ReliabilityMutation::none;
}

ReliabilityAppClass app_class_of(ReliabilitySupportedApp app) noexcept {
  switch (app.value()) {
    case ReliabilitySupportedApp::notes:
      return ReliabilityAppClass::document;
    case ReliabilitySupportedApp::mail:
      return ReliabilityAppClass::email;
    case ReliabilitySupportedApp::safari:
    case ReliabilitySupportedApp::chrome:
      return ReliabilityAppClass::browser;
    case ReliabilitySupportedApp::slack:
      return ReliabilityAppClass::messaging;
    case ReliabilitySupportedApp::vscode:
      return ReliabilityAppClass::code;
    case ReliabilitySupportedApp::terminal:
      return ReliabilityAppClass::terminal;
    case ReliabilitySupportedApp::cursor:
    case ReliabilitySupportedApp::textedit:
    case ReliabilitySupportedApp::word:
    case ReliabilitySupportedApp::other:
      break;
  }
  return ReliabilityAppClass::other;
}

}  // namespace velunor::protocol::reliability

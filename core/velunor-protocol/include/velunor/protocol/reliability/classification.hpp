#pragma once

#include "velunor/protocol/generated/reliability_vocab.hpp"
#include "velunor/protocol/generated/reliability_write_vocab.hpp"

// Two facts a consistent attempt event keeps: how far an attempt of an
// outcome class changed the field's text, and the class of a recognised
// application. The recorder builds events by them and the queue refuses
// stored events that break them.
namespace velunor::protocol::reliability {

// "verified" confirmed, "acceptedUnverifiable" likely, "unconfirmed" and
// "unknown" possible, every other class none.
generated::ReliabilityMutation mutation_of(generated::ReliabilityOutcomeClass outcome_class) noexcept;

// The class of a supported application ("notes" is a document, "slack"
// messaging, ...); "cursor", "textedit", "word" and "other" are other.
generated::ReliabilityAppClass app_class_of(generated::ReliabilitySupportedApp app) noexcept;

}  // namespace velunor::protocol::reliability
